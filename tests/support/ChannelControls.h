// The controls of each channel of the main window, so that a test picks a
// channel, and a quantity within it, by name rather than by control name. The
// R controls serve the left channel, the L controls the right.
#pragma once

#include <QMetaType>
#include <cstdint>

#include "ui/Main.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/TrackBar.h"
#include "ui/widgets/UpDown.h"

enum class Channel { Left, Right };
Q_DECLARE_METATYPE(Channel)

enum class Quantity { Phase, Frequency, Volume };
Q_DECLARE_METATYPE(Quantity)

inline Channel otherChannel(Channel channel) {
    return channel == Channel::Left ? Channel::Right : Channel::Left;
}

struct QuantityControls {
    TTrackBar& slider;
    TEdit& edit;
    TUpDown* spin;  // none for the phase
};

struct ChannelControls {
    QuantityControls phase;
    QuantityControls frequency;
    QuantityControls volume;
    std::uint8_t offset;  // of the channel's bytes in ToneBuffer

    const QuantityControls& of(Quantity quantity) const {
        switch (quantity) {
            case Quantity::Phase:
                return phase;
            case Quantity::Frequency:
                return frequency;
            case Quantity::Volume:
                break;
        }
        return volume;
    }
};

inline ChannelControls controlsOf(TMForm& form, Channel channel) {
    auto& ui = form.ui;
    if (channel == Channel::Left) {
        return {{*ui.RPhaseTrackBar, *ui.RPhaseEdit, nullptr},
                {*ui.RFreqTrackBar, *ui.RFreqEdit, ui.RFEUpDown},
                {*ui.RAmplitudeTrackBar, *ui.Edit2, ui.UpDown2},
                0};
    }
    return {{*ui.LPhaseTrackBar, *ui.LPhaseEdit, nullptr},
            {*ui.LFreqTrackBar, *ui.LFreqEdit, ui.LFEUpDown},
            {*ui.LAmplitudeTrackBar, *ui.Edit1, ui.UpDown1},
            1};
}
