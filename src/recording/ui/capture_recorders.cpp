// SPDX-License-Identifier: GPL-3.0-or-later
// The real recorders behind the capture window.
#include "common/program_settings.h"
#include "platform/hotkeys.h"
#include "platform/input_hook.h"
#include "recording/full_motion_recorder.h"
#include "recording/takeshot_recorder.h"
#include "recording/ui/capture_window.h"
#include "recording/ui/shutter_sound.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>

namespace sc {

namespace {

// Fits the full-motion and the take-shot recorder to the CaptureRecorder interface, through which
// a take is prepared, started, paused and stopped. Each wrapper holds its recorder by value and,
// on construction, gives it callbacks that lead back to the capture window. These hold the window
// by QPointer, so a call that arrives late finds null instead of a destroyed window.
// makeDesktopRecorder chooses the wrapper by the recording method.
class FullMotionCapture : public CaptureRecorder {
public:
    // The rate is held between 1 and 20: a stored 0 becomes 1 and a stored 50 becomes 20.
    FullMotionCapture(TCaptureForm& form, const TProgramSettings& settings,
                      const CaptureTarget& target, const QRect& area)
        : m_rec(target.workFolder, settings.captureTransparentWindows(), area,
                std::clamp(settings.captureRate(), 1, 20)) {
        m_rec.setInsertCursors(settings.insertCursors());
        m_rec.setAutoMark(settings.autoMarks());
        if (target.textTemplates)
            m_rec.setTextTemplates(target.textTemplates);
        QPointer<TCaptureForm> f(&form);
        // The text becomes a QString before the call is queued, because the reference need not
        // outlive this callback while the queued call runs later.
        m_rec.setOnTime([f](const std::string& text) {
            QMetaObject::invokeMethod(
                f.data(),
                [f, t = QString::fromStdString(text)] {
                    if (f)
                        f->showRecorderText(t);
                },
                Qt::QueuedConnection);
        });
        m_rec.setOnBlink([f](int index) {
            QMetaObject::invokeMethod(
                f.data(),
                [f, index] {
                    if (f)
                        f->setTrayIconIndex(index);
                },
                Qt::QueuedConnection);
        });
    }
    // The take's files are made here, before the countdown, so that the
    // take begins at once when it ends.
    Status prepare() override {
        // The hook comes first: if it cannot be installed, its status is returned and
        // m_rec.prepare() is not reached.
        if (Status hooked = m_rec.installHook(); !hooked)
            return hooked;
        return m_rec.prepare();
    }
    Status start(std::shared_ptr<TakeClock> clock) override {
        return m_rec.start(std::move(clock));
    }
    void setPaused(bool paused) override { m_rec.setPaused(paused); }
    Status stop() override { return m_rec.stop(); }

private:
    TFMRec m_rec;
};

class TakeShotCapture : public CaptureRecorder {
public:
    TakeShotCapture(TCaptureForm& form, const TProgramSettings& settings, const std::string& folder,
                    const QRect& area, std::function<bool(const TShotRecords&, int32_t)> import)
        : m_rec(folder, area, TakeShotOptions::fromSettings(settings)) {
        QPointer<TCaptureForm> f(&form);
        // A raw pointer into this wrapper, good only as long as the wrapper lives. The queued
        // calls below therefore ask the window for its recorder before they use it.
        TTSRec* rec = &m_rec;
        const bool camera = settings.cameraSound();
        TTSRec::Callbacks cb;
        cb.shotStarting = [f, rec] {
            QMetaObject::invokeMethod(
                f.data(),
                [f, rec] {
                    if (f && f->recorder())
                        rec->handleShotStarting();
                },
                Qt::QueuedConnection);
        };
        cb.shotStored = [f, rec](int kind, int fullShots) {
            QMetaObject::invokeMethod(
                f.data(),
                [f, rec, kind, fullShots] {
                    if (f && f->recorder())
                        rec->handleShotDone(kind, fullShots);
                },
                Qt::QueuedConnection);
        };
        // Unlike the two shot callbacks, text and icon touch the window directly, so they have to
        // be called on the GUI thread.
        cb.text = [f](const std::string& text) {
            if (f)
                f->showRecorderText(QString::fromStdString(text));
        };
        cb.icon = [f](int image) {
            if (f)
                f->setTrayIconIndex(image);
        };
        if (camera)
            cb.shutter = [] { playShutterSound(); };
        // The recorder needs the answer at once, so this call cannot be queued like the shot
        // callbacks.
        cb.isStopControl = [f](QPoint point) { return f && f->isOwnControlAt(point); };
        cb.import = std::move(import);
        m_rec.setCallbacks(std::move(cb));
    }
    Status prepare() override { return m_rec.prepare(); }
    Status start(std::shared_ptr<TakeClock> clock) override {
        return m_rec.start(std::move(clock));
    }
    void setPaused(bool paused) override { m_rec.setPaused(paused); }
    // A failed import has said why already.
    Status stop() override {
        return m_rec.stop() ? Status() : Status(ErrorKind::Failed, {});
    }

private:
    TTSRec m_rec;
};

} // namespace

// The caller owns the result. A method that is neither of the two gives nullptr, so the result has
// to be tested before use.
std::unique_ptr<CaptureRecorder> makeDesktopRecorder(TCaptureForm& form,
                                                     const TProgramSettings& settings,
                                                     const CaptureTarget& target, int method,
                                                     const QRect& area) {
    if (method == kRecordFullMotion)
        return std::make_unique<FullMotionCapture>(form, settings, target, area);
    if (method == kRecordScreenShots)
        return std::make_unique<TakeShotCapture>(form, settings, target.workFolder, area,
                                                 target.importShots);
    return nullptr;
}

} // namespace sc
