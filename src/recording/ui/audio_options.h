// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/ui/audio_device_control.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QSlider;
class QToolButton;

namespace sc {

class AudioCapture;
class TProgramSettings;

// The panel where the author picks the microphone: device, input line and
// input volume, with a level meter and Calibrate, which lowers the volume
// by 300 for every 100 ms of sound that peaks above 29000.
class TAudioOptionsFrame : public QWidget {
    Q_OBJECT

public:
    using CaptureFactory = std::function<std::unique_ptr<AudioCapture>()>;

    // control null: the sound server's (no devices when none answers).
    TAudioOptionsFrame(TProgramSettings& settings, std::unique_ptr<AudioDeviceControl> control,
                       CaptureFactory captures = {}, QWidget* parent = nullptr);
    ~TAudioOptionsFrame() override;

    // The shared frame: created inside panel, replacing the one shown
    // before.
    static TAudioOptionsFrame* showIn(QWidget* panel, TProgramSettings& settings);
    static void closeShared();
    static TAudioOptionsFrame* shared();

    void stopCalibration();
    bool calibrating() const;
    // One 100 ms buffer's peak, as the calibration sees it.
    void handlePeak(int peak);

    QComboBox* deviceBox() const { return m_device; }
    QComboBox* lineBox() const { return m_line; }
    QSlider* volumeBar() const { return m_volume; }
    QToolButton* calibrateButton() const { return m_calibrate; }
    QProgressBar* meter() const { return m_meter; }
    const std::vector<AudioInputDevice>& devices() const { return m_devices; }

private:
    void deviceChanged(int index);
    void lineChanged(int index);
    void volumeChanged(int value);
    void calibrateToggled(bool on);
    const AudioInputDevice* currentDevice() const;

    TProgramSettings& m_settings;
    std::unique_ptr<AudioDeviceControl> m_control;
    CaptureFactory m_captures;
    std::vector<AudioInputDevice> m_devices;
    bool m_loading = false;

    QComboBox* m_device = nullptr;
    QComboBox* m_line = nullptr;
    QSlider* m_volume = nullptr;
    QProgressBar* m_meter = nullptr;
    QToolButton* m_calibrate = nullptr;
    QLabel* m_info = nullptr;

    std::unique_ptr<AudioCapture> m_capture;
    // Samples of the buffer being gathered on the capture's thread.
    std::mutex m_peakMutex;
    int m_peak = 0;
    size_t m_frames = 0;
};

} // namespace sc
