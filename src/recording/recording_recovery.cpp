// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/recording_recovery.h"

#include "common/byte_order.h"
#include "common/frame_store.h"
#include "common/typed_stream.h"
#include "recording/recorded_cursor.h"
#include "recording/recorded_marks.h"
#include "recording/recording_files.h"
#include "recording/recording_journal.h"
#include "recording/video_thread.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sc {

namespace {

// Marks a running take with a locked session file and rebuilds or discards a take whose process
// died. TakeSession holds the lock while recording; when the process ends the system drops the
// lock but the file stays, and that pair is what findInterruptedRecording looks for.
// recoverRecording then completes frames, cursor, marks and sound in turn. Each log is deleted
// only after the file built from it is saved, and the session file goes last, so a recovery that
// stops halfway can be started again.
constexpr int32_t kSessionFormat = 1;

Status fail(ErrorKind kind, const std::string& text) {
    return {kind, text};
}

std::filesystem::path sessionPath(const std::filesystem::path& folder) {
    return folder / kRecSessionFile;
}

bool isFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

void removeFile(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

// True when the session file exists and no process holds its lock.
bool sessionIsOrphaned(const std::filesystem::path& file) {
    // A session file that cannot be opened, or is a symbolic link, does not count as orphaned.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // Only a probe: it does not wait, and closing the descriptor gives the lock straight back.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Reads the frame log: the records whose blocks lie whole in the data file
// (up to the first that does not) and the last time the take reached.
Status readFrameLog(const std::filesystem::path& log, const std::filesystem::path& data,
                    std::vector<TKFrameRecord>& records, int64_t& endMs) {
    std::vector<JournalEntry> entries;
    if (Status s = readJournal(log, entries); !s)
        return s;
    const int fd = ::open(data.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(ErrorKind::Io,
                    "Cannot open \"" + data.string() + "\": " + std::strerror(errno));
    struct stat st {};
    ::fstat(fd, &st);
    const int64_t dataSize = int64_t(st.st_size);
    endMs = 0;
    // Turns false at the first bad record and stays so. Later records are then skipped, but time
    // entries are still read, so endMs covers the whole log.
    bool complete = true;
    for (const JournalEntry& e : entries) {
        TKStream s;
        s.setBytes(e.payload);
        if (e.type == kFrameLogTime) {
            const int64_t ms = s.readInt64();
            if (!s.failed() && ms > endMs)
                endMs = ms;
            continue;
        }
        if (e.type != kFrameLogRecord || !complete)
            continue;
        TKFrameRecord r;
        uint8_t head[8];
        // A record counts only if its block lies inside the data file, its time does not go back,
        // and the length stored in bytes 4 to 7 of the block fits: for a 100-byte block it must be
        // 92, the size without the 8-byte head. The block is read only after its range has been
        // checked.
        if (!decodeFrameLogRecord(s, r) || r.size < 8 || r.offset + r.size > dataSize ||
            (!records.empty() && r.time < records.back().time) ||
            ::pread(fd, head, 8, off_t(r.offset)) != 8 ||
            int64_t(getLE<int32_t>(head + 4)) + 8 != r.size) {
            complete = false;
            continue;
        }
        records.push_back(std::move(r));
    }
    ::close(fd);
    return {};
}

bool indexIsReadable(const std::filesystem::path& base) {
    TKFMFile store;
    store.setFileName(base.string());
    TKStream s;
    // An index without records counts as unreadable, so that the frame log gets its chance.
    return s.loadFromFile(store.indexFilePath()) && store.readIndex(s) && store.count() > 0;
}

// Rebuilds "rec.sc60h" from the frame log; answers the records and length.
Status recoverFrames(const std::filesystem::path& folder, int& records, int& length) {
    TKFMFile store;
    store.setFileName((folder / kRecFrameStoreBase).string());
    const std::filesystem::path log = folder / kRecFrameJournalFile;
    // A usable index wins over the log. This also covers a recovery that stopped after saving the
    // index but before deleting the log.
    if (indexIsReadable(store.fileName())) {
        // The take ended after its index was written.
        removeFile(log);
        TKStream s;
        (void)s.loadFromFile(store.indexFilePath());
        (void)store.readIndex(s);
        records = store.count();
        length = store.getLength();
        return {};
    }
    if (!isFile(log))
        return fail(ErrorKind::Missing,
                    "The recording has no frame log to rebuild its frames from.");
    std::vector<TKFrameRecord> found;
    int64_t endMs = 0;
    if (Status s = readFrameLog(log, store.dataFilePath(), found, endMs); !s)
        return s;
    // Without this return, back() below would be called on an empty list.
    if (found.empty())
        return fail(ErrorKind::Missing, "No frame of the recording could be recovered.");
    store.records() = std::move(found);
    // The log's end time can lie after the last record; the difference between the two is handed
    // on as extra frames, so the stretch after the last record is accounted for.
    store.setExtraFrames(takeExtraFrames(endMs, store.records().back().time));
    if (Status saved = store.saveIndex(); !saved)
        return saved;
    removeFile(log);
    records = store.count();
    length = store.getLength();
    return {};
}

Status recoverCursor(const std::filesystem::path& folder, int& groups) {
    const std::filesystem::path log = folder / kRecCursorJournalFile;
    const std::filesystem::path file = folder / kRecCursorFile;
    RecordedCursor cursor;
    // The log goes before a cursor file that is already there and replaces it. With only the file,
    // nothing is done and groups keeps the caller's value; with neither, an empty cursor is saved.
    if (isFile(log)) {
        std::vector<JournalEntry> entries;
        if (Status s = readJournal(log, entries); !s)
            return s;
        for (const JournalEntry& e : entries)
            if (!cursor.replay(e))
                break;
        // As a finished take leaves it.
        cursor.removeShortMotions();
    } else if (isFile(file)) {
        return {};
    }
    if (Status saved = cursor.saveToFile(file); !saved)
        return saved;
    removeFile(log);
    groups = cursor.groupCount();
    return {};
}

} // namespace

// ---- TakeSession ---------------------------------------------------------------------

TakeSession::~TakeSession() {
    // Closes without deleting, so a session dropped without end() leaves its folder looking like a
    // take that was cut off.
    abandon();
}

Status TakeSession::begin(const std::filesystem::path& folder, const QRect& captureRect, int rate,
                          int64_t originUs) {
    // Gives up a session this object still holds; otherwise its own lock would make the folder
    // look busy below.
    abandon();
    const std::filesystem::path file = sessionPath(folder);
    if (isFile(file) && !sessionIsOrphaned(file))
        return fail(ErrorKind::Failed, "Another recording is running in this folder.");
    TKStream s;
    // findInterruptedRecording reads these fields back in the same order, so both must change
    // together, along with kSessionFormat.
    s.writeInteger(kSessionFormat);
    s.writeInteger(int32_t(::getpid()));
    s.writeInteger(captureRect.x());
    s.writeInteger(captureRect.y());
    s.writeInteger(captureRect.width());
    s.writeInteger(captureRect.height());
    s.writeInteger(rate);
    s.writeInt64(originUs);
    if (Status saved = s.saveToFile(file, 0); !saved)
        return saved;
    // The lock belongs to this open descriptor and lasts until it is closed. O_CLOEXEC keeps
    // programs started during the take from inheriting it and holding the lock longer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0)
            ::close(fd);
        return fail(ErrorKind::Failed, "Cannot lock \"" + file.string() + "\".");
    }
    m_file = file;
    m_fd = fd;
    return {};
}

void TakeSession::end() {
    // Without a held session there is nothing to delete, so the file of another recorder is left
    // alone.
    if (m_fd < 0)
        return;
    // Deleted while still locked: the other way round, there would be a moment in which the
    // finished take looks interrupted.
    removeFile(m_file);
    abandon();
}

void TakeSession::abandon() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// ---- finding and recovering ----------------------------------------------------------

std::optional<InterruptedRecording>
findInterruptedRecording(const std::filesystem::path& workingFolder) {
    const std::filesystem::path file = sessionPath(workingFolder);
    if (!isFile(file) || !sessionIsOrphaned(file))
        return std::nullopt;
    InterruptedRecording take;
    take.folder = workingFolder;
    TKStream s;
    // A session file that is damaged or of another format still yields a take, with the rectangle,
    // rate and origin left at their defaults.
    if (s.loadFromFile(file) && s.readInteger() == kSessionFormat) {
        s.readInteger(); // process id
        const int32_t x = s.readInteger();
        const int32_t y = s.readInteger();
        const int32_t w = s.readInteger();
        const int32_t h = s.readInteger();
        const int32_t rate = s.readInteger();
        const int64_t origin = s.readInt64();
        // Values are taken over together or not at all, so a short file cannot give a half-filled
        // session.
        if (!s.failed()) {
            take.captureRect = QRect(x, y, w, h);
            take.rate = rate;
            take.originUs = origin;
        }
    }
    take.hasFrames = isFile(workingFolder / (std::string(kRecFrameStoreBase) + ".sc60"));
    take.hasMicrophone = isFile(workingFolder / kRecMicrophoneFile);
    take.hasSystemSound = isFile(workingFolder / kRecSystemSoundFile);
    return take;
}

bool holdsInterruptedRecording(const std::filesystem::path& workingFolder) {
    return findInterruptedRecording(workingFolder).has_value();
}

Status recoverRecording(const InterruptedRecording& take, RecoveredRecording* result) {
    const std::filesystem::path& folder = take.folder;
    // Checked again because the take may have been recovered or discarded since it was found. Only
    // the folder of `take` is used.
    if (!holdsInterruptedRecording(folder))
        return fail(ErrorKind::Missing, "The folder holds no recording that was cut off.");
    RecoveredRecording r;
    if (Status s = recoverFrames(folder, r.frameRecords, r.lengthFrames); !s)
        return s;
    if (Status s = recoverCursor(folder, r.cursorGroups); !s)
        return s;
    const std::filesystem::path marks = folder / kRecMarksFile;
    // Marks have no log to rebuild from: an existing file is kept, and a missing one is replaced
    // by an empty record.
    if (!isFile(marks)) {
        if (Status saved = RecordedMarks().saveToFile(marks); !saved)
            return saved;
    }
    TKStream markStream;
    if (markStream.loadFromFile(marks))
        r.marks = markStream.readInteger();
    for (const auto& [name, seconds] : {std::pair{kRecMicrophoneFile, &r.microphoneSeconds},
                                        std::pair{kRecSystemSoundFile, &r.systemSoundSeconds}}) {
        const std::filesystem::path wave = folder / name;
        uint64_t bytes = 0;
        uint32_t byteRate = 0;
        // Sound is optional: a missing or unrepairable file leaves its seconds untouched and does
        // not stop the recovery. With 441000 bytes at 88200 a second the length is 5 seconds.
        if (isFile(wave) && repairRecordingWave(wave, &bytes, &byteRate) && byteRate > 0)
            *seconds = double(bytes) / byteRate;
    }
    // Every file is complete: the take is no longer cut off.
    removeFile(sessionPath(folder));
    // Filled in only on success; a failed recovery leaves the caller's result as it was.
    if (result)
        *result = r;
    return {};
}

bool discardInterruptedRecording(const std::filesystem::path& workingFolder) {
    // Refuses when there is no session file or a recorder still holds its lock, so a running take
    // keeps its files.
    if (!holdsInterruptedRecording(workingFolder))
        return false;
    const std::string base = kRecFrameStoreBase;
    for (const std::string& name :
         {base + ".sc60", base + ".sc60h", std::string(kRecFrameJournalFile),
          std::string(kRecCursorFile), std::string(kRecCursorJournalFile),
          std::string(kRecMarksFile), std::string(kRecMicrophoneFile),
          std::string(kRecSystemSoundFile)})
        removeFile(workingFolder / name);
    // Last, so that a discard cut off midway still finds the session and can be repeated.
    removeFile(sessionPath(workingFolder));
    // Tells that the discard was carried out, not that each file is gone: removeFile ignores
    // errors.
    return true;
}

} // namespace sc
