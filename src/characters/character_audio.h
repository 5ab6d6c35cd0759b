// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "characters/track_rules.h"
#include "platform/error.h"
#include "recording/speech_engine.h"

#include <QImage>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class TKStream;

// Where the speech files of a character live and how parked names are made.
struct TKSpeechFiles {
    std::filesystem::path workingFolder;
    int sceneNumber = 0;
    std::function<int()> nextTempNumber; // "u<n>.sc" names for undo
    // When set, the scene's number as it is now (scenes are renumbered).
    std::function<int()> currentSceneNumber;
    int number() const { return currentSceneNumber ? currentSceneNumber() : sceneNumber; }
};

// One speech clip of the track: an MP3 of the working folder, its text and
// one mouth entry per frame.
class TKCharacterAudio {
public:
    explicit TKCharacterAudio(const TKSpeechFiles& files) : m_files(files) {}

    int32_t number = 0;
    std::string script;
    int32_t start = 0;
    int32_t end = 0;
    int32_t savedStart = 0;
    int32_t savedEnd = 0;
    bool selected = false;

    std::filesystem::path getFileName() const;
    void setVisemes(TVisemeDataArray v) { m_visemes = std::move(v); }
    const TVisemeDataArray& visemes() const { return m_visemes; }
    TVisemeData visemeAt(int index) const;
    // Draws the three zoom strips from the sound file and tints them.
    void renderWaveforms(int height);
    // The strip of a zoom (1, 2 or 4); null for other zooms.
    const QImage* getWaveBitmap(int zoom) const;
    const QImage* getOverlapWaveBitmap(int zoom) const;

    // Written for undo, the sound file is parked under a temporary name and
    // the record says where; read for undo, it is moved back.
    void saveToStream(TKStream& s, bool forUndo);
    bool loadFromStream(TKStream& s, bool forUndo);

private:
    void tintWaveforms();
    const TKSpeechFiles& m_files;
    TVisemeDataArray m_visemes;
    std::array<QImage, 3> m_plain, m_selected, m_overlap;
};

// The speech track.
class TKCharacterAudioList {
public:
    explicit TKCharacterAudioList(TKSpeechFiles files) : m_files(std::move(files)) {}
    TKSpeechFiles& files() { return m_files; }

    int count() const { return int(m_items.size()); }
    TKCharacterAudio* getItem(int i) const {
        return i >= 0 && i < count() ? m_items[size_t(i)].get() : nullptr;
    }
    TKCharacterAudio* add();
    // Moves a finished MP3 in as a new clip starting at `start`, one frame
    // per mouth entry: the next number, a stale file of the clip's name
    // replaced, strips drawn, the track sorted. An error, the MP3 left where
    // it was, when it cannot be moved.
    Result<TKCharacterAudio*> addSpeechClip(const std::filesystem::path& mp3,
                                            TVisemeDataArray visemes, const std::string& script,
                                            int32_t start);
    void sort();
    // These delete the clips' sound files too.
    void clear();
    void remove(int index);
    void deleteSelected();
    void deleteOverlapping(int32_t first, int32_t last);
    int32_t getNextNumber() const;
    TKCharacterAudio* findAtFrame(int32_t frame) const;
    TVisemeData getVisemeAtFrame(int32_t frame) const;
    void storeRanges();
    void restoreRanges();
    void selectAll(bool selected);
    void moveSelected(int32_t delta) { moveSelectedItems(m_items, delta); }
    bool getGapsAround(int32_t frame, int32_t& before, int32_t& after) const {
        return gapsAround(m_items, frame, before, after);
    }
    int32_t insertLength = 0;
    bool replaceWarning = false;
    bool canInsertAt(int32_t frame) const { return sc::canInsertAt(m_items, frame, insertLength); }
    void shiftFrom(int32_t frame, int32_t delta);
    int32_t lastEnd() const { return m_items.empty() ? 0 : m_items.back()->end; }
    // Moves the clips from the frame on into `other` (their files copied to
    // the names they get there, replacing any file of that name).
    void moveItemsFromFrame(int32_t frame, TKCharacterAudioList& other);
    // Copies every clip's sound file to the name the same clip has in
    // `other` (a copy of this track); a stale file there is replaced.
    void copyFilesTo(const TKCharacterAudioList& other) const;

    void saveToStream(TKStream& s, bool forUndo);
    bool loadFromStream(TKStream& s, bool forUndo);
    std::vector<std::unique_ptr<TKCharacterAudio>>& items() { return m_items; }

private:
    TKSpeechFiles m_files;
    std::vector<std::unique_ptr<TKCharacterAudio>> m_items;
};

// Speaks text into "<stem>.wav" of `folder` and encodes it as "<stem>.mp3"
// (MP3, mono, 22,050 Hz, 64 kbit/s), with one mouth entry per frame from
// the synthesizer's phonemes. An older MP3 of that name goes first; the WAV
// goes afterwards, and after a failed encoding too unless `keepWave`. An
// error with the reason when speaking or encoding failed.
Status speakTextToSpeechMp3(const std::filesystem::path& folder, const std::string& stem,
                            const std::string& text, const TTSEnvironment& env,
                            TVisemeDataArray& visemes, bool keepWave = false);

// Mouth entries of a recorded MP3, one per frame of its length, from the
// formants of each frame's spectrum. An error (every entry closed) when the
// file cannot be decoded.
Status detectVisemesFromMp3(const std::filesystem::path& file, TVisemeDataArray& out);
// The viseme of one window of 1024 samples at 22,050 Hz.
uint8_t classifyVisemeWindow(const int16_t* samples);
// Changes of shape become half-and-half entries on both sides.
void smoothVisemes(TVisemeDataArray& v);

} // namespace sc
