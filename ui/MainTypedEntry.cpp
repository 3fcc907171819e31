// The main window's typed values, members of TMForm (Main.h). The frequency
// and phase edits let only a plain decimal number be typed and apply it with
// Enter at its exact value: the slider moves to the value's whole step while
// the busy flag keeps the slider's own handler from replacing the exact tone.
// The volume edits take decibels and move the volume slider, whose handler
// does the rest.
#include <algorithm>
#include <optional>

#include "engine/ToneBuffer.h"
#include "ui/ChannelUnits.h"
#include "ui/Main.h"
#include "ui/NumberText.h"
#include "ui/WaveformView.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/TrackBar.h"
#include "ui/widgets/UpDown.h"

namespace {

constexpr char16_t Enter = 13;
constexpr char16_t Backspace = 8;
// Keeps EditTextCopy well inside its buffer.
constexpr int MaxTypedLength = 62;

// Set for as long as a key handler runs, whichever way it ends.
class BusyScope {
public:
    explicit BusyScope(int& flag) : flag_(flag) { flag_ = 1; }
    ~BusyScope() { flag_ = 0; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int& flag_;
};

bool isDecimalSeparator(char16_t key) { return key == u'.' || key == u','; }

bool isNumberCharacter(char16_t key) {
    return (key >= u'0' && key <= u'9') || key == Backspace || isDecimalSeparator(key);
}

// The volume slider's range 1..126 fits the fill's amplitude.
std::int8_t amplitudeAt(const TTrackBar& volume) {
    return static_cast<std::int8_t>(volume.position());
}

}  // namespace

void TMForm::copyToEditTextCopy(const QString& text) {
    const std::size_t length = std::min<std::size_t>(text.size(), EditTextCopy.size() - 1);
    std::copy_n(text.utf16(), length, EditTextCopy.begin());
    EditTextCopy[length] = 0;
}

bool TMForm::editTextCopyHasSeparator(qsizetype length) const {
    return std::any_of(EditTextCopy.begin(), EditTextCopy.begin() + length, isDecimalSeparator);
}

// Only one decimal separator, '.' or ',', whatever part of the text is selected.
void TMForm::numberEditKeyPress(const Channel& channel, QLineEdit& edit, int& busyFlag,
                                char16_t& key, void (TMForm::*applyTypedValue)(const Channel&)) {
    const BusyScope busy(busyFlag);
    const QString text = edit.text();
    if (text.size() >= MaxTypedLength) {
        key = 0;
        return;
    }
    copyToEditTextCopy(text);
    if (key == Enter) {
        (this->*applyTypedValue)(channel);
        // An unreadable value is replaced by the slider's.
        AnnounceAppliedText(edit, text);
        return;
    }
    if (!isNumberCharacter(key) ||
        (isDecimalSeparator(key) && editTextCopyHasSeparator(text.size())))
        key = 0;
}

// An unreadable frequency gives way to the slider's; the phase comes from the
// phase edit's text, even one that was typed and never applied.
void TMForm::applyTypedFrequency(const Channel& channel) {
    const std::optional<double> frequency = TryTextToFloat(channel.frequencyEdit->text());
    if (!frequency) {
        channel.frequencyEdit->setText(IntToText(channel.frequency->position()));
        return;
    }
    channel.frequency->setPosition(TruncToInt(*frequency));
    channel.frequencySpin->setPosition(TruncToInt(*frequency));
    const double phase = RadiansFromDegrees(TextToFloat(channel.phaseEdit->text()));
    FillChannel(*frequency, amplitudeAt(*channel.volume), phase, channel.offset);
    DrawWaveform(*ui.FImage);
}

// The frequency comes from the frequency edit's text, like the phase above.
void TMForm::applyTypedPhase(const Channel& channel) {
    const double phase = RadiansFromDegrees(TextToFloat(channel.phaseEdit->text()));
    channel.phase->setPosition(TruncToInt(PhaseStepsFromRadians(phase)));
    const double frequency = TextToFloat(channel.frequencyEdit->text());
    FillChannel(frequency, amplitudeAt(*channel.volume), phase, channel.offset);
    DrawWaveform(*ui.FImage);
}

// A level so high that its power overflows lands on the loudest position.
void TMForm::volumeEditKeyPress(const Channel& channel, char16_t& key) {
    if (key != Enter) return;
    QLineEdit& edit = *channel.volumeEdit;
    const QString typed = edit.text();
    const std::optional<long double> level = TryTextToExtended(typed);
    if (level) {
        // A slider that moves rewrites the readout.
        channel.volume->setPosition(TruncToInt(VolumePositionFromDecibels(*level)));
    } else {
        edit.setText(IntToText(channel.volume->position()));
    }
    AnnounceAppliedText(edit, typed);
}

void TMForm::RFreqEditKeyPress(char16_t& key) {
    numberEditKeyPress(left_, *ui.RFreqEdit, RFreqEditBusy, key, &TMForm::applyTypedFrequency);
}
void TMForm::LFreqEditKeyPress(char16_t& key) {
    numberEditKeyPress(right_, *ui.LFreqEdit, LFreqEditBusy, key, &TMForm::applyTypedFrequency);
}
void TMForm::RPhaseEditKeyPress(char16_t& key) {
    numberEditKeyPress(left_, *ui.RPhaseEdit, RPhaseEditBusy, key, &TMForm::applyTypedPhase);
}
void TMForm::LPhaseEditKeyPress(char16_t& key) {
    numberEditKeyPress(right_, *ui.LPhaseEdit, LPhaseEditBusy, key, &TMForm::applyTypedPhase);
}
void TMForm::Edit2KeyPress(char16_t& key) { volumeEditKeyPress(left_, key); }
void TMForm::Edit1KeyPress(char16_t& key) { volumeEditKeyPress(right_, key); }
