// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"
#include "platform/error.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sc {

// What a full-motion take leaves in the project's working folder.
inline constexpr const char* kRecFrameStoreBase = "rec"; // "rec.sc60" and its index "rec.sc60h"
inline constexpr const char* kRecCursorFile = "rec.fmc";
inline constexpr const char* kRecMarksFile = "rec.mrk";
inline constexpr const char* kRecMicrophoneFile = "rec.wav";
inline constexpr const char* kRecSystemSoundFile = "recsc.wav";

// Files that exist only while a take runs, so that a take cut off by a
// crash can be rebuilt: the take's session (who records, which area), the
// log of frame records and the log of cursor changes.
inline constexpr const char* kRecSessionFile = "rec.session";
inline constexpr const char* kRecFrameJournalFile = "rec.sc60j";
inline constexpr const char* kRecCursorJournalFile = "rec.fmcj";

// Names of the take-shot files: n is the shot's 1-based place in the shot
// list, k the partial shot since full shot n and j the piece of it.
std::string shotSceneFileName(int n);               // "4 scene.cap"
std::string shotPieceFileName(int n, int k, int j); // "4 scene 2-1.cap"
std::string shotCursorFileName(int n);              // "4 cursor.cap"

// Kinds of shot-list records.
inline constexpr uint8_t kShotFull = 0;
inline constexpr uint8_t kShotCursor = 1;
inline constexpr uint8_t kShotPiece = 2;

// One record of a take-shot list; fields not used by a kind stay as they
// are.
struct TShotRecord {
    std::filesystem::path fileName; // the record's ".cap" file
    int32_t time = 0;               // ms since the start, pauses not counted
    uint8_t kind = kShotFull;
    // Full shot: 0, or 2 when a special key followed. Cursor shot: the
    // click kind (0 none, 1 click, 4 other button), or 3 for a double click.
    uint8_t mark = 0;
    int32_t x = 0;    // cursor: pointer x in the capture area; piece: partial shot number k
    int32_t y = 0;    // cursor: pointer y; piece: its first row
    int32_t hotX = 0; // cursor: hot spot; piece: caret relative to the capture area
    int32_t hotY = 0;
    PixelRect windowRect; // cursor shots, relative to the capture area
    PixelRect elementRect;
    std::string elementName; // UTF-8
    int32_t role = -1;
    int32_t state = -1;
};

// The shot list of a take-shot recording, shared by the recorder's threads.
class TShotList {
public:
    // Appends a record; answers its 1-based place.
    int add(std::unique_ptr<TShotRecord> record);
    int count() const;
    // Hands all records over (in the order taken) and empties the list.
    std::vector<std::unique_ptr<TShotRecord>> take();
    // Runs f on the record at the 1-based place under the list's lock.
    template <typename F> bool update(int place, F f) {
        std::lock_guard lock(m_mutex);
        if (place < 1 || place > int(m_records.size()))
            return false;
        f(*m_records[size_t(place) - 1]);
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<TShotRecord>> m_records;
};

// The WAV files of the sound recorders: 16-bit mono PCM behind a 46-byte
// header whose format chunk is 18 bytes long (with an extra-size word of 0).
inline constexpr size_t kRecWaveHeaderBytes = 46;
std::array<uint8_t, kRecWaveHeaderBytes> recordingWaveHeader(uint32_t sampleRate,
                                                             uint32_t dataBytes);

// Sets the RIFF and data sizes of a PCM WAV file (our 46-byte header or
// the plain 44-byte one) from its length, as a recorder that was cut off
// could not; an odd last byte is cut. An error, file unchanged, when it is
// not such a file. dataBytes receives the sample bytes, bytesPerSecond the
// header's byte rate.
Status repairRecordingWave(const std::filesystem::path& file, uint64_t* dataBytes = nullptr,
                           uint32_t* bytesPerSecond = nullptr);

} // namespace sc
