// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/capture_notes.h"

#include "common/program_settings.h"

namespace sc {

// Puts into sentences what a desktop keeps from a take: one function gives the single reason why
// take-shot recording is refused, the other the notes about a take that can run but will lack
// something. Both work from their arguments alone and change nothing. An empty string or an empty
// list means there is nothing to tell, and callers such as TCaptureForm::setMethod test for
// exactly that, so a new branch must not return an empty sentence for a real obstacle.
QString takeShotsUnavailableReason(const CaptureDesktopOffer& offer, bool autoRecording) {
    // Clicks count only when the recorder takes shots by itself. With autoRecording off, an offer
    // of hotkeys without clicks passes and gives no reason.
    const bool clicks = !autoRecording || offer.clicks;
    if (offer.hotkeys && clicks)
        return QString();
    QString needs;
    if (!offer.hotkeys && !clicks)
        needs = QStringLiteral("its hotkey and the clicks, which this desktop does not let the "
                               "program have");
    else if (!offer.hotkeys)
        needs = QStringLiteral("its hotkey, and this desktop offers no system-wide hotkeys");
    else
        needs = QStringLiteral("the clicks, which this program may not read here");
    return QStringLiteral("Take screen shots is not offered: it needs %1.").arg(needs);
}

QStringList captureNotes(const CaptureNotesInput& in) {
    QStringList notes;
    // A desktop where the window can frame the area gets no notes, whatever the other flags say.
    if (in.offer.framesTheArea)
        return notes;
    if (!in.shared)
        notes << QStringLiteral("No screen is shared yet: the desktop asks which one to share "
                                "(Fit To chooses again).");
    if (!in.offer.hotkeys)
        notes << QStringLiteral("This desktop offers no system-wide hotkeys: end the take with "
                                "End Recording%1.")
                     .arg(in.tray ? QStringLiteral(" or the tray icon") : QString());
    if (!in.offer.clicks)
        notes << QStringLiteral("Clicks are not recorded: this program may not read the input "
                                "devices (members of the group \"input\" may).");
    // Before a share exists nothing is known about its pointer, so this note and the next one wait
    // for in.shared instead of trusting the default false.
    if (in.shared && !in.pointerIsData && in.insertCursors)
        notes << QStringLiteral("The pointer stays in the picture: this desktop hands it over "
                                "only drawn into the screen.");
    if (in.shared && !in.pointerIsData && in.offer.clicks)
        notes << QStringLiteral("Without the desktop's pointer data, clicks are placed by the "
                                "mouse's own motion, from the middle of the screen at first.");
    if (in.method == kRecordScreenShots && in.autoRecording && in.recordKeystrokes &&
        !in.offer.keys)
        notes << QStringLiteral("Key presses are not recorded: this program may not read the "
                                "keyboard.");
    if (!in.offer.windowList)
        notes << (in.windowsOffered
                      ? QStringLiteral("Other programs' windows cannot be listed or followed "
                                       "here: Fit To lets the desktop share one window.")
                      : QStringLiteral("Other programs' windows cannot be listed or followed "
                                       "here, and this desktop shares whole screens only."));
    if (!in.offer.windowList)
        notes << QStringLiteral("Clicked controls are named only for programs that tell the "
                                "accessibility service where they are on the screen.");
    return notes;
}

} // namespace sc
