// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <QRect>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace sc {

// The session of a running take: a file in the working folder that names
// the take's area and rate and stays locked by the recording process while
// the take runs. When the file exists but its lock is free, the process
// died before the take was finished.
class TakeSession {
public:
    TakeSession() = default;
    ~TakeSession();
    TakeSession(const TakeSession&) = delete;
    TakeSession& operator=(const TakeSession&) = delete;

    // Writes and locks the session file. An error when it cannot be written
    // or another running take holds it.
    Status begin(const std::filesystem::path& folder, const QRect& captureRect, int rate,
                 int64_t originUs);
    // Deletes the session file: call once every file of the take is
    // complete.
    void end();
    // Lets go of the session but keeps its file, so the take counts as cut
    // off (its files could not all be written).
    void abandon();
    bool isActive() const { return m_fd >= 0; }

private:
    std::filesystem::path m_file;
    int m_fd = -1;
};

// A take whose recording process ended before the take was finished.
struct InterruptedRecording {
    std::filesystem::path folder;
    QRect captureRect; // screen coordinates
    int32_t rate = 0;
    // When the take was made ready (just before it began), on the monotonic
    // clock of that boot.
    int64_t originUs = 0;
    bool hasFrames = false;
    bool hasMicrophone = false;
    bool hasSystemSound = false;
};

// The take cut off in a working folder, if there is one: its session file
// exists and no running process holds it.
std::optional<InterruptedRecording>
findInterruptedRecording(const std::filesystem::path& workingFolder);
bool holdsInterruptedRecording(const std::filesystem::path& workingFolder);

struct RecoveredRecording {
    int frameRecords = 0;
    int lengthFrames = 0; // frame store length, extra frames included
    int cursorGroups = 0;
    int marks = 0;
    double microphoneSeconds = 0.0;
    double systemSoundSeconds = 0.0;
};

// Completes the files of an interrupted take from what it wrote up to the
// moment it ended, so that the folder holds a take as a finished recording
// leaves it: the frame store "rec" with its index (rebuilt from the log of
// frame records, every record whose block lies whole in the data file), the
// cursor file "rec.fmc" (from the log of cursor changes), the marks file
// "rec.mrk" and the sound files with their sizes set. Each file is written
// completely before the logs it replaces are deleted; the session file goes
// last. An error when nothing could be recovered; what was there stays.
Status recoverRecording(const InterruptedRecording& take, RecoveredRecording* result = nullptr);

// Deletes every file of an interrupted take (the user chose not to keep
// it). Nothing when the folder holds none or its take still runs.
bool discardInterruptedRecording(const std::filesystem::path& workingFolder);

} // namespace sc
