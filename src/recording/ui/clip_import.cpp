// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/clip_import.h"

#include "common/ui/progress_window.h"
#include "model/audio_clip.h"
#include "recording/wave_to_mp3.h"

#include <algorithm>
#include <cstring>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Imports a WAV or MP3 file as a clip, and supplies the duration text and the caption check.
// importToClip sorts the source by extension and format: a fitting MP3 is copied directly, while
// other sound is encoded in a progress job to a temporary file that is then renamed over the
// target. The job reports its errors itself and hands back success or not, with a separate flag
// that tells a cancel from a failure.
constexpr char kRefusedCaptionChars[] = "/\\:*?\"<>|";

QString lowerExtension(const fs::path& file) {
    return QString::fromStdString(file.extension().string()).toLower();
}

void removeQuietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

} // namespace

// Negative times count as 0. 83456 ms gives "01:23:456"; minutes do not roll over into hours, so
// one hour reads "60:00:000".
QString audioDurationText(int64_t ms) {
    ms = std::max<int64_t>(ms, 0);
    return QString::asprintf("%.2d:%.2d:%.3d", int(ms / 60000), int(ms / 1000 % 60),
                             int(ms % 1000));
}

bool isSafeCaption(const QString& caption) {
    if (caption.isEmpty() || caption == QLatin1String(".") || caption == QLatin1String(".."))
        return false;
    // Control characters are refused first, which matters because strchr would also match a zero
    // character at the end of the list. The 0x80 test keeps wider characters out of the cast to
    // char, where U+012F would turn into "/".
    for (QChar c : caption)
        if (c.unicode() < 0x20 ||
            (c.unicode() < 0x80 && std::strchr(kRefusedCaptionChars, char(c.unicode()))))
            return false;
    return true;
}

TClipImport importToClip(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec))
        return TClipImport::Missing;
    const QString ext = lowerExtension(source);
    const bool wave = ext == QLatin1String(".wav");
    if (!wave && ext != QLatin1String(".mp3"))
        return TClipImport::Refused;
    if (!wave && audio_clip_detail::isClipFormat(source)) {
        // Already a clip: copied unchanged, never onto itself.
        if (fs::exists(target, ec) && fs::equivalent(source, target, ec))
            return TClipImport::Done;
        if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec))
            return TClipImport::Failed;
        // A copy can take over the source's permissions, so one made from a read-only file is
        // given owner read and write. A failure here does not change the result.
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add, ec);
        return TClipImport::Done;
    }
    // Beside the target, so the rename stays within one file system and replaces the old clip in
    // one step.
    const fs::path temporary = target.parent_path() / "imported.mp3sc";
    bool cancelled = false;
    const bool ok =
        TProgressForm::executeJob(QObject::tr("Encode to MP3"), [&](TKJobReport& report) {
            report.addTask("Encode to MP3");
            report.setBar(0);
            removeQuietly(temporary);
            const TConvertProgressEvent progress = [&report](int percent, bool& cancel) {
                report.setBar(percent);
                if (report.cancelled())
                    cancel = true;
            };
            const int result = wave ? convertWaveToMp3(source, temporary, kClipBitrate, true,
                                                       kClipSampleRate, progress)
                                    : reencodeMp3(source, temporary, kClipBitrate, true,
                                                  kClipSampleRate, progress);
            // The report is asked again because a cancel may arrive after the last progress call;
            // the finished encoding is then dropped too.
            if (result == kConvertCancelled || report.cancelled()) {
                cancelled = true;
                removeQuietly(temporary);
                return false;
            }
            if (result != kConvertOk) {
                removeQuietly(temporary);
                // The two converters signal a bad source differently: a negative result for WAV,
                // one particular code for MP3.
                const bool format = wave ? result < 0 : result == kConvertSourceCannotOpen;
                report.addError(format ? std::string("Invalid ") + (wave ? "WAV" : "MP3") +
                                             " file format."
                                       : std::string("MP3 compression failed"));
                return false;
            }
            std::error_code error;
            fs::rename(temporary, target, error);
            if (error) {
                removeQuietly(temporary);
                report.addError("Cannot write " + target.filename().string() + ": " +
                                error.message());
                return false;
            }
            return true;
        });
    if (ok)
        return TClipImport::Done;
    return cancelled ? TClipImport::Cancelled : TClipImport::Failed;
}

} // namespace sc
