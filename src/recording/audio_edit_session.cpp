// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/audio_edit_session.h"

#include "platform/resampler.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Holds one sound in memory as 16-bit samples and edits it at a cursor or over a selection. open()
// fills the samples and resets cursor, selection, clipboard and history, so it comes before any
// edit. Inserting operations change the samples first and then record their step, while removing
// and in-place ones record first, because the history saves the old samples from the range. Undo
// and redo hand the samples to the history and then place cursor and selection from its outcome.
// The clipboard is a file in the same work folder as the undo data, and the destructor deletes
// that folder.
constexpr int kMp3Rate = 22050;
constexpr int kMp3Bitrate = 64;

// "ae" + the lowest number from 1 up that is not taken, made at once.
fs::path nextWorkFolder(const fs::path& projectFolder) {
    std::error_code error;
    for (int n = 1;; ++n) {
        fs::path folder = projectFolder / ("ae" + std::to_string(n));
        // Both tests matter: create_directories answers false when the folder already exists, so a
        // number taken between the check and the creation leads on to the next one instead of
        // being shared.
        if (!fs::exists(folder, error) && fs::create_directories(folder, error))
            return folder;
        if (n > 10000)
            return folder;
    }
}

std::string lowerExtension(const fs::path& file) {
    std::string e = file.extension().string();
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
    // which is undefined. ".MP3" becomes ".mp3", dot included, as the comparisons expect.
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

bool isMpeg(const std::string& extension) {
    return extension == ".mp3" || extension == ".mp2" || extension == ".mp1" ||
           extension == ".mpg";
}

std::string withCode(const char* text, int code) {
    std::string message(text);
    // The text must contain "%s": without it find answers npos and replace throws
    // std::out_of_range.
    const size_t at = message.find("%s");
    return message.replace(at, 2, std::to_string(code));
}

} // namespace

// The history is built from m_folder, so m_folder must stay declared before m_history in the
// class; members are initialised in declaration order.
TKAudioEditSession::TKAudioEditSession(fs::path file, const fs::path& projectFolder)
    : m_file(std::move(file)), m_folder(nextWorkFolder(projectFolder)), m_history(m_folder) {}

TKAudioEditSession::~TKAudioEditSession() {
    // With the error_code overload a failed removal is ignored rather than thrown out of a
    // destructor.
    std::error_code error;
    fs::remove_all(m_folder, error);
}

std::string TKAudioEditSession::open() {
    // Cleared before loading, so a failed load leaves the session empty and not opened even if an
    // earlier one had succeeded.
    m_count = 0;
    m_opened = false;
    const std::string extension = lowerExtension(m_file);
    TSampleLoad load;
    load.targetRate = kMp3Rate;
    load.resample = isMpeg(extension);
    uint16_t rate = uint16_t(m_rate);
    const int r = isMpeg(extension)      ? loadMp3Samples(m_file, m_samples, m_count, rate, load)
                  : extension == ".raw" ? loadRawSamples(m_file, m_samples, m_count, rate, load)
                                        : loadWaveSamples(m_file, m_samples, m_count, rate, load);
    if (r != 0) {
        m_count = 0;
        return withCode("Cannot open file. Error code = %s", r);
    }
    m_rate = rate;
    m_cursor = m_selStart = m_selEnd = 0;
    m_clipboardFull = false;
    // Old steps hold positions in the previous samples and would corrupt the newly loaded ones if
    // undone.
    m_history.clear();
    m_opened = true;
    return {};
}

std::string TKAudioEditSession::save() {
    const std::string extension = lowerExtension(m_file);
    int r = 0;
    // Stays null for an extension with no branch below. That works because r is then 0; a new
    // branch that can fail must set its message too, since withCode builds a string from it.
    const char* message = nullptr;
    if (extension == ".wav") {
        r = saveWaveSamples(m_samples, m_count, m_file, m_rate, false);
        message = "Cannot save in wav format. Error code = %s";
    } else if (isMpeg(extension)) {
        r = saveMp3Samples(m_samples, m_count, m_file, m_rate, kMp3Bitrate);
        message = "Cannot save in mp3 format. Error code = %s";
    } else if (extension == ".raw") {
        r = saveRawSamples(m_samples, m_count, m_file, m_rate, false);
        message = "Cannot save in raw format. Error code = %s";
    }
    return r != 0 ? withCode(message, r) : std::string();
}

std::string TKAudioEditSession::import(const fs::path& file) {
    const std::string extension = lowerExtension(file);
    TSampleLoad load;
    load.targetRate = m_rate;
    load.resample = true;
    load.insert = true;
    load.position = m_cursor;
    // The loader inserts into m_samples and raises m_count, so the length for the undo step is the
    // growth: 1000 samples before and 1400 after give 400.
    const int32_t before = m_count;
    uint16_t rate = 0;
    const int r = isMpeg(extension) ? loadMp3Samples(file, m_samples, m_count, rate, load)
                                    : loadWaveSamples(file, m_samples, m_count, rate, load);
    if (r != 0)
        return withCode("Import Error. Error code = %s", r);
    const int32_t added = m_count - before;
    m_history.addUndoStep(audio_edit::kImport, m_cursor, added, m_samples);
    select(m_cursor, m_cursor + added);
    return {};
}

std::string TKAudioEditSession::insertRecording(const std::vector<int16_t>& recorded, int rate) {
    // The recording is converted to the sound's own rate before it goes in.
    std::vector<int16_t> converted;
    if (rate != m_rate) {
        KResampler resampler(rate, m_rate);
        if (resampler.isValid()) {
            resampler.resample(recorded.data(), int(recorded.size()), converted);
            resampler.flush(converted);
        }
    } else {
        converted = recorded;
    }
    std::string bytes;
    bytes.reserve(converted.size() * 2);
    // The insert routine reads a byte stream, so each sample is laid out low byte first: -2 is
    // 0xFFFE and goes in as FE, FF. The unsigned casts keep the shift from dragging the sign
    // along.
    for (int16_t v : converted) {
        bytes.push_back(char(uint16_t(v) & 0xFF));
        bytes.push_back(char(uint16_t(v) >> 8));
    }
    std::istringstream stream(bytes);
    if (const int r = insertSamplesFromStream(m_samples, m_count, stream, m_cursor))
        return withCode("Error in memImportRawPcm : %s", r);
    m_history.addUndoStep(audio_edit::kRecord, m_cursor, int32_t(converted.size()), m_samples);
    select(m_cursor, m_cursor + int32_t(converted.size()));
    return {};
}

std::string TKAudioEditSession::deleteSelection() {
    if (!hasSelection())
        return {};
    // Must precede deleteSamples, as the range is saved from the samples still in place. A
    // selection of [100, 300) is recorded as position 100, length 200.
    m_history.addUndoStep(audio_edit::kDelete, m_selStart, m_selEnd - m_selStart, m_samples);
    deleteSamples(m_samples, m_count, m_selStart, m_selEnd);
    m_cursor = m_selStart;
    m_selEnd = m_selStart;
    return {};
}

std::string TKAudioEditSession::copySelection() {
    if (!hasSelection())
        return {};
    // Whole sample pairs, as the clipboard has always held them.
    const int32_t start = m_selStart & ~1;
    // Clearing the lowest bit rounds both ends down: [5, 9) is copied as [4, 8).
    const int32_t end = m_selEnd & ~1;
    // Writing replaces the old clipboard file, so the flag stays off until the new contents are
    // complete; a failed write leaves nothing to paste.
    m_clipboardFull = false;
    TKAudioEditStep range;
    range.position = start;
    range.length = end - start;
    if (saveAudioEditData(range, m_folder / "copypaste.ae", m_samples) != 0)
        return "Cannot write copy/paste file. Error : -1";
    m_clipboardFull = true;
    return {};
}

std::string TKAudioEditSession::cut() {
    // The delete runs only once the copy is on disk, so a failed write cannot lose the selection.
    if (std::string error = copySelection(); !error.empty())
        return error;
    return deleteSelection();
}

std::string TKAudioEditSession::paste() {
    if (!m_clipboardFull)
        return {};
    std::ifstream in(m_folder / "copypaste.ae", std::ios::binary);
    if (!in) {
        m_clipboardFull = false;
        return "Cannot open copy/paste file. Error : -1";
    }
    // The clipboard flag is left set, so the same contents can be pasted again.
    const int32_t before = m_count;
    if (const int r = insertSamplesFromStream(m_samples, m_count, in, m_cursor))
        return withCode("Error in memImportRawPcm : %s", r);
    const int32_t added = m_count - before;
    m_history.addUndoStep(audio_edit::kPaste, m_cursor, added, m_samples);
    select(m_cursor, m_cursor + added);
    return {};
}

std::string TKAudioEditSession::insertSilence(double seconds) {
    const int ms = int(std::lround(seconds * 1000));
    // The 64-bit product is needed: 100 s at 22050 Hz is 100000 * 22050, beyond a 32-bit int. Half
    // a second gives 500 * 22050 / 1000 = 11025 samples.
    const int32_t length = int32_t(int64_t(ms) * m_rate / 1000);
    if (const int r = insertSilentSamples(m_samples, m_count, m_cursor, ms, m_rate))
        return withCode("Error in memImportRawPcm : %s", r);
    m_history.addUndoStep(audio_edit::kInsertSilence, m_cursor, length, m_samples);
    return {};
}

void TKAudioEditSession::operationRange(int32_t& start, int32_t& end) const {
    if (hasSelection()) {
        start = m_selStart;
        end = m_selEnd;
    } else {
        start = 0;
        // Sounds of two samples or fewer give an empty range, which changeInPlace() treats as
        // nothing to do.
        end = std::max(m_count - 2, 0);
    }
}

std::string TKAudioEditSession::changeInPlace(uint8_t operation,
                                              const std::function<void(int32_t, int32_t)>& run) {
    int32_t start = 0, end = 0;
    operationRange(start, end);
    if (end <= start)
        return {};
    // Saves the old samples of the range before run overwrites them; undo has no other source for
    // them.
    m_history.addUndoStep(operation, start, end - start, m_samples);
    run(start, end);
    return {};
}

std::string TKAudioEditSession::nullSignal() {
    // Without this check operationRange() would fall back to nearly the whole sound and silence
    // it.
    if (!hasSelection())
        return {};
    return changeInPlace(audio_edit::kVolume,
                         [this](int32_t s, int32_t e) { zeroSamples(m_samples, s, e); });
}

std::string TKAudioEditSession::changeVolume(int percent) {
    // Returning early records no step, so an unchanged volume does not empty the redo list.
    if (percent == 100)
        return {};
    return changeInPlace(audio_edit::kVolume, [this, percent](int32_t s, int32_t e) {
        changeSamplesVolume(m_samples, s, e, percent);
    });
}

std::string TKAudioEditSession::normalize() {
    return changeInPlace(audio_edit::kVolume,
                         [this](int32_t s, int32_t e) { normalizeSamples(m_samples, s, e); });
}

std::string TKAudioEditSession::fadeIn() {
    return changeInPlace(audio_edit::kFade,
                         [this](int32_t s, int32_t e) { fadeSamples(m_samples, s, e, 0, 100); });
}

std::string TKAudioEditSession::fadeOut() {
    return changeInPlace(audio_edit::kFade,
                         [this](int32_t s, int32_t e) { fadeSamples(m_samples, s, e, 100, 0); });
}

void TKAudioEditSession::selectAfter(const TKAudioEditHistory::Outcome& outcome) {
    // The undo or redo may have shortened the sound, so the cursor is brought back to the last
    // sample, or to 0 when none is left.
    m_cursor = std::clamp(m_cursor, 0, std::max(m_count - 1, 0));
    if (outcome.result == 0 && outcome.selectionEnd > outcome.selectionStart)
        select(outcome.selectionStart, outcome.selectionEnd);
    else
        m_selStart = m_selEnd = m_cursor;
}

TKAudioEditHistory::Outcome TKAudioEditSession::undo() {
    TKAudioEditHistory::Outcome outcome = m_history.undo(m_samples, m_count);
    selectAfter(outcome);
    return outcome;
}

TKAudioEditHistory::Outcome TKAudioEditSession::redo() {
    TKAudioEditHistory::Outcome outcome = m_history.redo(m_samples, m_count);
    selectAfter(outcome);
    return outcome;
}

void TKAudioEditSession::setCursor(int32_t sample) {
    m_cursor = std::clamp(sample, 0, std::max(m_count - 1, 0));
}

void TKAudioEditSession::select(int32_t start, int32_t end) {
    // Accepts the ends in either order. Unlike the cursor, an end may equal m_count, because the
    // range excludes it: with 1000 samples, select(5000, 200) gives [200, 1000).
    m_selStart = std::clamp(std::min(start, end), 0, m_count);
    m_selEnd = std::clamp(std::max(start, end), 0, m_count);
}

} // namespace sc
