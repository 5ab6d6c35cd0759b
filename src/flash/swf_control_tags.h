// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_actions.h"
#include "flash/swf_filters.h"
#include "flash/swf_records.h"
#include "flash/swf_sound_info.h"
#include "flash/swf_tag.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sc {

class FSWFStream;

// ShowFrame (1): ends a frame.
class FCTShowFrame : public FCT {
public:
    void writeToStream(FSWFStream& stream) override;
    bool isFrame() const override { return true; }
};

// SetBackgroundColor (9): always three bytes, whatever the colour's form.
class FCTSetBackgroundColor : public FCT {
public:
    explicit FCTSetBackgroundColor(FColor color);
    const FColor& color() const { return m_color; }
    void writeToStream(FSWFStream& stream) override;

private:
    FColor m_color;
};

// DoAction (12): its action records in order, then the end byte.
class FCTDoAction : public FCT {
public:
    FCTDoAction() = default;
    void addAction(std::unique_ptr<FActionRecord> action);
    const std::vector<std::unique_ptr<FActionRecord>>& actions() const { return m_actions; }
    void writeToStream(FSWFStream& stream) override;

private:
    std::vector<std::unique_ptr<FActionRecord>> m_actions;
};

// FrameLabel (43): the name, zero-terminated, no anchor flag.
class FCTFrameLabel : public FCT {
public:
    explicit FCTFrameLabel(std::string name);
    const FString& name() const { return m_name; }
    void writeToStream(FSWFStream& stream) override;

private:
    FString m_name;
};

// PlaceObject2 (26). HasMatrix, HasColorTransform and HasName follow from
// what is given; HasCharacter is the caller's flag, not derived from the ID.
// An empty name means no name.
class FCTPlaceObject2 : public FCT {
public:
    FCTPlaceObject2(bool hasClipDepth, bool hasRatio, bool hasCharacter, bool move, uint16_t depth,
                    uint16_t characterId, std::optional<FMatrix> matrix,
                    std::optional<FCXFormWAlpha> cxform, uint16_t ratio, std::string name,
                    uint16_t clipDepth);

    bool hasClipDepth() const { return m_hasClipDepth; }
    bool hasRatio() const { return m_hasRatio; }
    bool hasCharacter() const { return m_hasCharacter; }
    bool move() const { return m_move; }
    uint16_t depth() const { return m_depth; }
    uint16_t characterId() const { return m_characterId; }
    const std::optional<FMatrix>& matrix() const { return m_matrix; }
    const std::optional<FCXFormWAlpha>& cxform() const { return m_cxform; }
    uint16_t ratio() const { return m_ratio; }
    const std::optional<FString>& name() const { return m_name; }
    uint16_t clipDepth() const { return m_clipDepth; }

    // The first flag byte, from HasClipActions (always 0) down to Move.
    uint8_t flags() const;

    void writeToStream(FSWFStream& stream) override;

protected:
    // The fields after the flag byte(s), in PlaceObject2 order.
    void writeFields(FSWFStream& body) const;

    bool m_hasClipDepth, m_hasRatio, m_hasCharacter, m_move;
    uint16_t m_depth, m_characterId;
    std::optional<FMatrix> m_matrix;
    std::optional<FCXFormWAlpha> m_cxform;
    uint16_t m_ratio;
    std::optional<FString> m_name;
    uint16_t m_clipDepth;
};

// PlaceObject3 (70): PlaceObject2 plus a second flag byte and a filter list.
class FCTPlaceObject3 : public FCTPlaceObject2 {
public:
    using FCTPlaceObject2::FCTPlaceObject2;

    // At most 255 filters fit the count byte.
    void addFilter(std::unique_ptr<FFilter> filter);
    const std::vector<std::unique_ptr<FFilter>>& filters() const { return m_filters; }

    void writeToStream(FSWFStream& stream) override;

private:
    std::vector<std::unique_ptr<FFilter>> m_filters;
};

// RemoveObject2 (28).
class FCTRemoveObject2 : public FCT {
public:
    explicit FCTRemoveObject2(uint16_t depth) : m_depth(depth) {}
    uint16_t depth() const { return m_depth; }
    void writeToStream(FSWFStream& stream) override;

private:
    uint16_t m_depth;
};

// StartSound (15): the sound's ID and its SOUNDINFO.
class FCTStartSound : public FCT {
public:
    FCTStartSound(uint16_t soundId, FSoundInfo soundInfo);
    uint16_t soundId() const { return m_soundId; }
    const FSoundInfo& soundInfo() const { return m_soundInfo; }
    void writeToStream(FSWFStream& stream) override;

private:
    uint16_t m_soundId;
    FSoundInfo m_soundInfo;
};

// FileAttributes (69). The movie builds pass kActionScript3.
class FCTFileAttributes : public FCT {
public:
    static constexpr uint32_t kActionScript3 = 8;

    explicit FCTFileAttributes(uint32_t flags) : m_flags(flags) {}
    uint32_t flags() const { return m_flags; }
    void writeToStream(FSWFStream& stream) override;

private:
    uint32_t m_flags;
};

// SymbolClass (76) with one binding; character 0 names the main timeline.
class FCTSymbolClass : public FCT {
public:
    FCTSymbolClass(uint16_t characterId, std::string className);
    uint16_t characterId() const { return m_characterId; }
    const FString& className() const { return m_className; }
    void writeToStream(FSWFStream& stream) override;

private:
    uint16_t m_characterId;
    FString m_className;
};

} // namespace sc
