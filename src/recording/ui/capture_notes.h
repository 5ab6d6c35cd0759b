// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/ui/capture_screen_share.h"

#include <QString>
#include <QStringList>

namespace sc {

// What the capture window says about a take on a desktop that does not offer
// everything (a Wayland session), before the take starts.
struct CaptureNotesInput {
    CaptureDesktopOffer offer;
    bool shared = false;
    bool pointerIsData = false;
    bool windowsOffered = false;
    int method = 1; // 0 take screen shots, 1 full motion
    bool autoRecording = true;
    bool recordKeystrokes = false;
    bool insertCursors = true;
    // The tray icon shows during the take.
    bool tray = false;
};

// Why take-shot recording cannot run on this desktop (it needs its hotkey,
// and the clicks and keys when it records by itself); empty when it can.
QString takeShotsUnavailableReason(const CaptureDesktopOffer& offer, bool autoRecording);

// One sentence per thing the take will lack, most important first.
QStringList captureNotes(const CaptureNotesInput& in);

} // namespace sc
