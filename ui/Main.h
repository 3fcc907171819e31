// The main window: both channels' sliders, spin buttons and readouts, the
// waveform view, the data point table and the Start/Stop button that drives
// the wave device.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>

#include "ui_Main.h"

class QLineEdit;
class TTrackBar;
class TUpDown;

class TMForm : public QWidget {
    Q_OBJECT
public:
    explicit TMForm(QWidget* parent = nullptr);

    // The controls, under the names the handlers and the layout give them.
    Ui::TMForm ui;

    int CaptureRow = 0;
    // Scratch copy of an edit's text, taken while that edit's key handler runs.
    QString EditTextCopy;
    int RPhaseEditBusy = 0;
    int LPhaseEditBusy = 0;
    int RFreqEditBusy = 0;
    int LFreqEditBusy = 0;

public slots:
    void StartButtonClick();

    void LFreqTrackBarChange();
    void RFreqTrackBarChange();
    void LPhaseTrackBarChange();
    void RPhaseTrackBarChange();
    void LAmplitudeTrackBarChange();
    void RAmplitudeTrackBarChange();
    void LFEUpDownClick();
    void RFEUpDownClick();
    void UpDown1Click();
    void UpDown2Click();
    void BitBtn1Click();
    void SndVolButtonClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls and busy flags of one channel; both channels run the same
    // handlers, told apart only by this record.
    struct Channel {
        TTrackBar* frequency;
        TUpDown* frequencySpin;
        QLineEdit* frequencyEdit;
        TTrackBar* phase;
        QLineEdit* phaseEdit;
        TTrackBar* volume;
        TUpDown* volumeSpin;
        QLineEdit* volumeEdit;
        const int* frequencyEditBusy;
        const int* phaseEditBusy;
        std::uint8_t offset;
    };

    void FormCreate();
    void FormClose();

    void openDevice();
    void SetUpMixerShortcut();
    void refreshChannels();
    void SetUpDataPointTable();

    void connectChannelHandlers();
    void placeAtDesktopCentre();

    const Channel& otherChannel(const Channel& channel) const;
    void frequencySliderChanged(const Channel& channel);
    void phaseSliderChanged(const Channel& channel);
    void volumeSliderChanged(const Channel& channel);
    void fillFromSliders(const Channel& channel);

    Channel left_;
    Channel right_;
};

// The one main window, set by the program's entry.
extern TMForm* MForm;
