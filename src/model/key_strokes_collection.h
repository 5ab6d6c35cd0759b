// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class TKStream;
class TKKeyStrokesCollection;

// One picture patch of a key stroke: the compressed bitmap name + ".sc51" in
// the working folder, where it goes on the scene picture, and its step.
struct TKKImageEx {
    std::string name;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t step = 1;

    bool operator==(const TKKImageEx&) const = default;
};

// One typed run of a recording: patches shown one step after the other.
// What the timeline shows of a key stroke beyond its record: its row and
// flags are not stored and last while the project is open.
struct TKKeystrokeView {
    int32_t row = 1;
    bool locked = false;
    bool selected = false;
};

class TKKeyStrokeEx {
public:
    explicit TKKeyStrokeEx(TKKeyStrokesCollection* owner) : m_owner(owner) {}

    uint16_t number() const { return m_number; }
    void setNumber(uint16_t number) { m_number = number; }
    int32_t startFrame() const { return m_startFrame; }
    int32_t endFrame() const { return m_endFrame; }
    void setFrames(int32_t start, int32_t end) {
        m_startFrame = start;
        m_endFrame = end;
    }
    uint8_t flag() const { return m_flag; }
    int32_t value() const { return m_value; }
    const std::vector<TKKImageEx>& images() const { return m_images; }
    std::vector<TKKImageEx>& images() { return m_images; }
    // The step of the last image (0 without images).
    int32_t stepCount() const { return m_images.empty() ? 0 : m_images.back().step; }
    // "Keystroke" and the number.
    std::string getDisplayName() const;
    TKKeystrokeView& timelineView() { return m_view; }
    const TKKeystrokeView& timelineView() const { return m_view; }

    // number, start, end, flag, value, image count, images.
    void saveToStream(TKStream& s) const;
    // An error saying why on a damaged record (what was read stays).
    Status loadFromStream(TKStream& s);
    // The record of a key stroke stored as an old object (after its kind).
    Status loadLegacyFromStream(TKStream& s);

private:
    Status readImages(TKStream& s);

    [[maybe_unused]] TKKeyStrokesCollection* m_owner; // the list it belongs to
    uint16_t m_number = 0;
    int32_t m_startFrame = 0;
    int32_t m_endFrame = 0;
    uint8_t m_flag = 0;
    int32_t m_value = 0;
    std::vector<TKKImageEx> m_images;
    TKKeystrokeView m_view;
};

// The key strokes of one scene with their mute flag. Holds what the scene
// record stores; replay and movie output come with the key-stroke objects.
class TKKeyStrokesCollection {
public:
    TKKeyStrokesCollection() = default;
    TKKeyStrokesCollection(const TKKeyStrokesCollection&) = delete;
    TKKeyStrokesCollection& operator=(const TKKeyStrokesCollection&) = delete;

    // The working folder that holds the patch files (for old records).
    void setWorkFolder(std::filesystem::path folder) { m_workFolder = std::move(folder); }

    bool mute() const { return m_mute; }
    void setMute(bool mute) { m_mute = mute; }
    int count() const { return int(m_items.size()); }
    // Null for an index out of range.
    TKKeyStrokeEx* getItem(int index) const;
    uint16_t nextNumber() const { return m_nextNumber; }
    // A new key stroke with the next number, appended.
    TKKeyStrokeEx* add();
    void clear();
    // Highest end frame (0 when empty).
    int32_t getLastEndFrame() const;

    // mute, count, records.
    void saveToStream(TKStream& s) const;
    // Appends the stored key strokes. An error saying why on a damaged block:
    // what was read before the damaged key stroke stays.
    Status loadFromStream(TKStream& s);
    // One key stroke stored as an old object record (kind 13), converting
    // its raw ".sc31" patches to ".sc51".
    Status loadLegacyItem(TKStream& s);

private:
    // The next number grows past a stored one.
    void noteNumber(uint16_t number);
    void convertOldPatches(const TKKeyStrokeEx& item);

    std::filesystem::path m_workFolder;
    std::vector<std::unique_ptr<TKKeyStrokeEx>> m_items;
    uint16_t m_nextNumber = 1;
    bool m_mute = false;
};

} // namespace sc
