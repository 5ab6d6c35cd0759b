// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/audio_options.h"

#include "common/program_settings.h"
#include "common/ui/message_box.h"
#include "platform/audio_capture.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QSlider>
#include <QToolButton>
#include <cstdlib>

namespace sc {

namespace {

// Lets the user pick a microphone, its input line and its volume, and lowers that volume step by
// step while calibrating. A device change runs through deviceChanged into lineChanged, which reads
// the volume back into the slider; user edits go out through AudioDeviceControl and the settings.
// m_loading marks values set by the code itself, so that the handlers do not write them back.
// Calibration gathers peaks in the capture callback under m_peakMutex and queues them to
// handlePeak, whose slider change reaches the device through volumeChanged. Switching device or
// line ends a running calibration first.
const char* const kCalibrateHint =
    "Press Calibrate button to detect optimal recording sensitivity level.";
// A frame deleted along with its parent panel clears this pointer by itself, so closeShared()
// cannot delete it twice.
QPointer<TAudioOptionsFrame> g_shared;

} // namespace

TAudioOptionsFrame::TAudioOptionsFrame(TProgramSettings& settings,
                                       std::unique_ptr<AudioDeviceControl> control,
                                       CaptureFactory captures, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_control(std::move(control)),
      m_captures(std::move(captures)) {
    if (!m_captures)
        m_captures = [] { return createAudioCapture(); };
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    m_device = new QComboBox(this);
    m_line = new QComboBox(this);
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setRange(0, kInputVolumeMax);
    m_volume->setSingleStep(300);
    m_meter = new QProgressBar(this);
    m_meter->setRange(0, 32767);
    m_meter->setValue(0);
    m_meter->setTextVisible(false);
    m_meter->setMaximumHeight(10);
    m_meter->setEnabled(false);
    m_calibrate = new QToolButton(this);
    m_calibrate->setText(QStringLiteral("Calibrate"));
    m_calibrate->setCheckable(true);
    m_info = new QLabel(QString::fromLatin1(kCalibrateHint), this);
    m_info->setWordWrap(true);
    auto* systemWide = new QLabel(
        QStringLiteral("The volume and the input are changed for the whole system."), this);
    systemWide->setWordWrap(true);
    grid->addWidget(new QLabel(QStringLiteral("Device"), this), 0, 0);
    grid->addWidget(m_device, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Input"), this), 1, 0);
    grid->addWidget(m_line, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Volume"), this), 2, 0);
    grid->addWidget(m_volume, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("VUMeter"), this), 3, 0);
    grid->addWidget(m_meter, 3, 1);
    grid->addWidget(m_calibrate, 4, 0);
    grid->addWidget(m_info, 4, 1);
    grid->addWidget(systemWide, 5, 0, 1, 2);

    connect(m_device, &QComboBox::currentIndexChanged, this, &TAudioOptionsFrame::deviceChanged);
    connect(m_line, &QComboBox::currentIndexChanged, this, &TAudioOptionsFrame::lineChanged);
    connect(m_volume, &QSlider::valueChanged, this, &TAudioOptionsFrame::volumeChanged);
    connect(m_calibrate, &QToolButton::toggled, this, &TAudioOptionsFrame::calibrateToggled);

    if (m_control)
        m_devices = m_control->devices();
    // The signals are already connected and the first addItem makes row 0 current, so
    // deviceChanged runs here; the flag keeps that from being stored as the user's choice.
    m_loading = true;
    for (const AudioInputDevice& d : m_devices)
        m_device->addItem(QString::fromStdString(d.name));
    const bool any = !m_devices.empty();
    m_device->setEnabled(any);
    m_line->setEnabled(any);
    m_volume->setEnabled(any);
    m_calibrate->setEnabled(any);
    int pick = -1;
    const std::string stored = m_settings.recordingDevice();
    // Row i of the box stands for m_devices[i]. If two devices carry the stored name the last one
    // wins; no match leaves pick at -1, which shows row 0.
    for (size_t i = 0; i < m_devices.size(); ++i)
        if (m_devices[i].name == stored)
            pick = int(i);
    m_loading = false;
    if (any) {
        // Showing a device stores nothing: a stored device that is not
        // plugged in keeps its name until the author picks another.
        m_loading = true;
        // Row 0 is already current after filling, and setting it again would emit nothing. Going
        // through -1 makes deviceChanged run for the picked row after the setEnabled calls above,
        // so lineChanged decides last whether volume and Calibrate are usable.
        m_device->setCurrentIndex(-1);
        m_device->setCurrentIndex(pick < 0 ? 0 : pick);
        m_loading = false;
    }
}

TAudioOptionsFrame::~TAudioOptionsFrame() {
    // Must happen while the child widgets and m_peakMutex still exist: m_capture is declared
    // before the mutex, so member destruction alone would free the mutex first.
    stopCalibration();
}

TAudioOptionsFrame* TAudioOptionsFrame::showIn(QWidget* panel, TProgramSettings& settings) {
    closeShared();
    auto* frame = new TAudioOptionsFrame(settings, makePulseAudioDeviceControl(), {}, panel);
    if (panel) {
        if (!panel->layout())
            new QGridLayout(panel);
        panel->layout()->addWidget(frame);
    }
    frame->show();
    g_shared = frame;
    return frame;
}

void TAudioOptionsFrame::closeShared() {
    if (g_shared) {
        g_shared->stopCalibration();
        delete g_shared.data();
    }
    g_shared = nullptr;
}

TAudioOptionsFrame* TAudioOptionsFrame::shared() {
    return g_shared.data();
}

const AudioInputDevice* TAudioOptionsFrame::currentDevice() const {
    const int i = m_device->currentIndex();
    return i >= 0 && i < int(m_devices.size()) ? &m_devices[size_t(i)] : nullptr;
}

void TAudioOptionsFrame::deviceChanged(int) {
    stopCalibration();
    const AudioInputDevice* d = currentDevice();
    if (!d)
        return;
    if (!m_loading)
        m_settings.setRecordingDevice(d->name);
    // Saved and restored because the constructor gets here with the flag already true. Meanwhile
    // clear() and addItem() can fire lineChanged, which must not switch the device's line.
    const bool was = m_loading;
    m_loading = true;
    m_line->clear();
    for (const std::string& l : d->lines)
        m_line->addItem(QString::fromStdString(l));
    m_line->setCurrentIndex(d->lines.empty() ? -1 : (d->activeLine >= 0 ? d->activeLine : 0));
    m_loading = was;
    lineChanged(m_line->currentIndex());
}

void TAudioOptionsFrame::lineChanged(int index) {
    stopCalibration();
    const AudioInputDevice* d = currentDevice();
    if (!d || !m_control)
        return;
    if (!m_loading && index >= 0 && index < int(d->lineIds.size()))
        m_control->setLine(d->id, d->lineIds[size_t(index)]);
    int v = 0;
    // Read after the line switch. Without a readable volume Calibrate is disabled too, since
    // calibration works by moving this slider.
    const bool has = m_control->volume(d->id, v);
    m_volume->setEnabled(has);
    m_calibrate->setEnabled(has);
    if (has) {
        const bool was = m_loading;
        m_loading = true;
        m_volume->setValue(v);
        m_loading = was;
    }
}

void TAudioOptionsFrame::volumeChanged(int value) {
    if (m_loading || !m_control)
        return;
    if (const AudioInputDevice* d = currentDevice())
        m_control->setVolume(d->id, value);
}

bool TAudioOptionsFrame::calibrating() const {
    return m_capture != nullptr;
}

void TAudioOptionsFrame::handlePeak(int peak) {
    // QProgressBar ignores values outside its range, so an unclamped 32768 would leave the old
    // level showing.
    m_meter->setValue(std::min(peak, 32767));
    // The slider stops at 0 and its signal passes the new volume on: a peak of 30000 turns 900
    // into 600 and 200 into 0, while exactly 29000 changes nothing.
    if (peak > 29000)
        m_volume->setValue(m_volume->value() - 300);
}

void TAudioOptionsFrame::calibrateToggled(bool on) {
    if (m_capture) {
        m_capture->stop();
        m_capture.reset();
    }
    if (!on) {
        m_info->setText(QString::fromLatin1(kCalibrateHint));
        m_meter->setValue(0);
        m_meter->setEnabled(false);
        return;
    }
    const AudioInputDevice* d = currentDevice();
    if (!d) {
        TMessageBoxEx::show(QStringLiteral("Can't start record : There are no record devices"),
                            kMbOk, kMbIconError);
        // Unchecking re-enters this method with on false, which restores the hint and clears the
        // meter.
        m_calibrate->setChecked(false);
        return;
    }
    m_info->setText(QStringLiteral("Speak into the microphone."));
    m_capture = m_captures();
    {
        std::lock_guard lock(m_peakMutex);
        m_peak = 0;
        m_frames = 0;
    }
    QPointer<TAudioOptionsFrame> self(this);
    AudioCaptureSource source{AudioCaptureSource::Kind::Input, d->id};
    AudioCapture* capture = m_capture.get();
    const bool started =
        capture && capture->start(source, [this, self, capture](const AudioCaptureBlock& block) {
            const int channels = std::max(1, capture->channels());
            // At 44100 Hz this is 4410 frames. Blocks are counted whole, so with 1024-frame blocks
            // a peak is reported after the fifth, at 5120 frames, and counting restarts at 0.
            const size_t perBuffer = size_t(std::max(1, capture->sampleRate() / 10));
            std::lock_guard lock(m_peakMutex);
            for (size_t i = 0; i < block.frames * size_t(channels); ++i)
                m_peak = std::max(m_peak, std::abs(int(block.samples[i])));
            m_frames += block.frames;
            if (m_frames >= perBuffer) {
                const int peak = m_peak;
                m_peak = 0;
                m_frames = 0;
                // Widgets may only be touched on their own thread, so the peak is queued there.
                // Calibration can end before delivery, and the calibrating() check then drops the
                // peak.
                QMetaObject::invokeMethod(
                    this,
                    [self, peak] {
                        if (self && self->calibrating())
                            self->handlePeak(peak);
                    },
                    Qt::QueuedConnection);
            }
        });
    if (!started) {
        m_capture.reset();
        TMessageBoxEx::show(QStringLiteral("Can't start record on the selected device"), kMbOk,
                            kMbIconError);
        m_calibrate->setChecked(false);
        return;
    }
    m_meter->setEnabled(true);
}

void TAudioOptionsFrame::stopCalibration() {
    // Unchecking stops the capture through calibrateToggled(false), which also resets the display;
    // the other branch covers a capture left while the button is unchecked.
    if (m_calibrate && m_calibrate->isChecked())
        m_calibrate->setChecked(false);
    else if (m_capture) {
        m_capture->stop();
        m_capture.reset();
    }
}

} // namespace sc
