// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/audio_edit_history.h"

#include <algorithm>
#include <fstream>

namespace sc {

namespace {

// Keeps undo and redo stacks for edits of 16-bit audio samples. An operation falls into one of
// three kinds, which decides whether undoing or redoing it deletes a range, inserts saved samples
// or does both. The steps stay in memory, while the samples they need go to files in the history's
// folder, named by stack and serial. undo() moves a step to the redo stack and redo() moves it
// back, each saving the current samples before changing them.
constexpr int kInserting = 0;
constexpr int kRemoving = 1;
constexpr int kChanging = 2;

// Deletes the step's range, then puts the data file's samples in its place.
int replaceFromFile(const TKAudioEditStep& step, const std::filesystem::path& file,
                    std::vector<int16_t>& samples, int32_t& count,
                    const TSampleProgressEvent& progress, bool deleteFirst) {
    // Opened before anything is deleted, so a file that cannot be opened leaves the samples
    // untouched.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return -1;
    if (deleteFirst)
        deleteSamples(samples, count, step.position, step.position + step.length);
    return insertSamplesFromStream(samples, count, in, step.position, progress);
}

} // namespace

// Any code not listed counts as inserting, the kind whose undo needs no data file.
int audioEditKind(uint8_t operation) {
    switch (operation) {
    case 1:
    case 3:
        return kRemoving;
    case 5:
    case 6:
    case 8:
    case 9:
        return kChanging;
    default:
        return kInserting;
    }
}

// Saves the step's range, cut to the samples that exist: position 90 and length 20 in 100 samples
// store 90 to 99. Returns 0 on success and -1 on failure.
int saveAudioEditData(const TKAudioEditStep& step, const std::filesystem::path& file,
                      const std::vector<int16_t>& samples) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        return -1;
    const int32_t start = std::clamp<int32_t>(step.position, 0, int32_t(samples.size()));
    const int32_t end =
        std::clamp<int32_t>(step.position + step.length, start, int32_t(samples.size()));
    std::vector<char> bytes;
    bytes.reserve(size_t(end - start) * 2);
    for (int32_t i = start; i < end; ++i) {
        // Stored low byte first whatever the machine's byte order: -2 is 0xFFFE and becomes FE FF.
        const auto v = uint16_t(samples[size_t(i)]);
        bytes.push_back(char(v & 0xFF));
        bytes.push_back(char(v >> 8));
    }
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a late write error is seen by the test below.
    out.close();
    return out ? 0 : -1;
}

// Reverses the step: inserted samples are deleted, removed ones are read back, and changed ones
// are replaced by the saved originals. A change uses one length for both the old and the new
// samples, so it must not alter their number.
int undoAudioEdit(const TKAudioEditStep& step, const std::filesystem::path& file,
                  std::vector<int16_t>& samples, int32_t& count,
                  const TSampleProgressEvent& progress) {
    switch (audioEditKind(step.operation)) {
    case kInserting:
        deleteSamples(samples, count, step.position, step.position + step.length);
        return 0;
    case kRemoving:
        return replaceFromFile(step, file, samples, count, progress, false);
    default:
        return replaceFromFile(step, file, samples, count, progress, true);
    }
}

// Mirror of undoAudioEdit, with inserting and removing swapped; here the file holds the samples as
// they were after the edit.
int redoAudioEdit(const TKAudioEditStep& step, const std::filesystem::path& file,
                  std::vector<int16_t>& samples, int32_t& count,
                  const TSampleProgressEvent& progress) {
    switch (audioEditKind(step.operation)) {
    case kRemoving:
        deleteSamples(samples, count, step.position, step.position + step.length);
        return 0;
    case kChanging:
        return replaceFromFile(step, file, samples, count, progress, true);
    default:
        return replaceFromFile(step, file, samples, count, progress, false);
    }
}

std::filesystem::path TKAudioEditHistory::undoFile(const TKAudioEditStep& step) const {
    return m_folder / ("u" + std::to_string(step.serial) + ".ae");
}

std::filesystem::path TKAudioEditHistory::redoFile(const TKAudioEditStep& step) const {
    return m_folder / ("r" + std::to_string(step.serial) + ".ae");
}

// Must be called before a removing or changing edit is applied, as it saves the range from the
// samples as they are now. The step stays on the stack even if that save fails; the false result
// and the flag tell of it.
bool TKAudioEditHistory::addUndoStep(uint8_t operation, int32_t position, int32_t length,
                                     const std::vector<int16_t>& samples, bool clearRedo) {
    // redo() passes false, so the steps still waiting to be redone survive.
    if (clearRedo) {
        m_redo.clear();
        m_redoEnabled = false;
    }
    TKAudioEditStep step;
    if (int(m_undo.size()) < kMaxSteps) {
        step.serial = m_undo.empty() ? 1 : m_undo.back().serial + 1;
    } else {
        // The oldest step gives its serial, and so its data file, to the new one.
        step.serial = m_undo.front().serial;
        m_undo.erase(m_undo.begin());
    }
    step.operation = operation;
    step.position = position;
    step.length = length;
    m_undo.push_back(step);
    // Undoing an insertion just deletes the range, so there is nothing to save.
    m_undoEnabled = audioEditKind(operation) == kInserting ||
                    saveAudioEditData(step, undoFile(step), samples) == 0;
    return m_undoEnabled;
}

TKAudioEditHistory::Outcome TKAudioEditHistory::undo(std::vector<int16_t>& samples,
                                                     int32_t& count,
                                                     const TSampleProgressEvent& progress) {
    Outcome outcome;
    if (!canUndo())
        return outcome;
    const TKAudioEditStep step = m_undo.back();
    m_undo.pop_back();
    // The redo step keeps the samples as they are before the undo.
    TKAudioEditStep redo = step;
    // Serials follow the stack depth: with two redo steps waiting, the next one writes r3.ae.
    redo.serial = int32_t(m_redo.size()) + 1;
    // Redoing a removal needs no data. If saving fails, the undo still goes ahead but leaves no
    // redo step.
    const bool redoSaved = audioEditKind(step.operation) == kRemoving ||
                           saveAudioEditData(redo, redoFile(redo), samples) == 0;
    outcome.result = undoAudioEdit(step, undoFile(step), samples, count, progress);
    if (outcome.result != 0) {
        outcome.error = "Cannot undo. Error : " + std::to_string(outcome.result);
        return outcome;
    }
    if (redoSaved) {
        m_redo.push_back(redo);
        m_redoEnabled = true;
    }
    // Selects the samples just brought back: position 100 and length 50 give 100 to 150.
    if (audioEditKind(step.operation) == kRemoving) {
        outcome.selectionStart = step.position;
        outcome.selectionEnd = step.position + step.length;
    }
    return outcome;
}

TKAudioEditHistory::Outcome TKAudioEditHistory::redo(std::vector<int16_t>& samples,
                                                     int32_t& count,
                                                     const TSampleProgressEvent& progress) {
    Outcome outcome;
    if (!canRedo())
        return outcome;
    const TKAudioEditStep step = m_redo.back();
    m_redo.pop_back();
    // Records the undo step first, while the samples still hold what the redo is about to change.
    // The new step gets its own serial; the redo file is still found through the old one.
    addUndoStep(step.operation, step.position, step.length, samples, false);
    outcome.result = redoAudioEdit(step, redoFile(step), samples, count, progress);
    if (outcome.result != 0) {
        // The samples are as they were: the step just recorded undoes nothing.
        m_undo.pop_back();
        outcome.error = "Cannot redo. Error : " + std::to_string(outcome.result);
        return outcome;
    }
    if (audioEditKind(step.operation) == kInserting) {
        outcome.selectionStart = step.position;
        outcome.selectionEnd = step.position + step.length;
    }
    return outcome;
}

// Forgets the steps but leaves their files on disk; serials start at 1 again, so new steps
// overwrite those files.
void TKAudioEditHistory::clear() {
    m_undo.clear();
    m_redo.clear();
    m_undoEnabled = false;
    m_redoEnabled = false;
}

} // namespace sc
