// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/click_action.h"
#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sc {

class TKBase;
class TKFMFile;
class TKStream;

// Event numbers of interactive objects (the scene's event kinds).
constexpr int kEventSuccess = 1; // pass, press
constexpr int kEventFailure = 2; // error
constexpr int kEventRollOver = 3;
constexpr int kEventCount = 3;

// An audio clip on an event timeline. The audio code supplies the type and
// registers a factory for it (TKObjectRegistry::setEventClipFactory); an
// event owns its clips and reaches them only through this interface.
class TKEventClip {
public:
    virtual ~TKEventClip() = default;
    // The clip's record. With snapshot set the record is self-contained for
    // undo (the clip may move its file to a snapshot name).
    virtual bool saveToStream(TKStream& stream, bool snapshot) = 0;
    // An error when the record is damaged; the stream position is then
    // unknown.
    virtual Status loadFromStream(TKStream& stream, bool snapshot) = 0;
    virtual int32_t endFrame() const = 0;
    // The clip's sound file in the working folder (empty when it has none),
    // and the waveform peaks kept beside it.
    virtual std::filesystem::path getFileName() const { return {}; }
    virtual std::filesystem::path getSpectrumFileName() const {
        const std::filesystem::path file = getFileName();
        return file.empty() ? file : std::filesystem::path(file).replace_extension(".mp3-spectrum");
    }
    // A copy for event `event` of another object.
    virtual std::unique_ptr<TKEventClip> clone(TKBase& owner, int event) const = 0;
    // Deletes the clip's sound file; one already gone is not an error.
    virtual void deleteFile() = 0;
};

// Makes an empty clip for event `event` of owner, to be loaded from a record.
using TKEventClipFactory = std::function<std::unique_ptr<TKEventClip>(TKBase& owner, int event)>;

// One event of an interactive object: its own small timeline with child
// objects and audio clips, an effect movie and the action the movie
// performs when the event happens.
struct TKEvent {
    TKEvent();
    ~TKEvent();
    TKEvent(const TKEvent&) = delete;
    TKEvent& operator=(const TKEvent&) = delete;

    // Shown on the event's timeline; owned by the scene's layer list.
    std::vector<TKBase*> children;
    std::vector<std::unique_ptr<TKEventClip>> audioClips;
    // Effect movie name (name + ".swf" in the effects folder), or "(none)".
    std::string effect = "(none)";
    uint8_t effectLoop = 0;
    TKClickAction action;
    // Empty frame store whose extra frames give the event's length.
    std::unique_ptr<TKFMFile> length;
    int32_t playhead = 1;
    // Timeline scroll positions while it shows the event (not stored).
    int32_t scrollPos = 0;
    int32_t vertScrollPos = 0;

    // Length in frames: extra frames + 1.
    int32_t lengthFrames() const;
    void setLengthFrames(int32_t frames);
};

// A child named by a stored event record, resolved after the scene read
// all its objects.
struct TKEventChildRef {
    uint8_t kind = 0;
    uint16_t number = 0;

    bool operator==(const TKEventChildRef&) const = default;
};

// A child re-created from an undo snapshot, with the identity it had when
// the snapshot was written.
struct TKSnapshotChild {
    int32_t formerId = 0;
    TKBase* object = nullptr;
};

// The event's caption on an object of a kind ("On Press" ...); empty when
// the kind has no such event.
const char* eventCaption(uint8_t kind, int event);

// Event 1..3 is stored by objects of the kind: button 1 and 3, click zone and
// edit box all three, every other kind none.
bool kindStoresEvent(uint8_t kind, int event);

// Fix for effect names written before version 9.0: the first "%%" becomes
// "%", then one trailing "%" goes. "(none)" stays.
std::string fixOldEffectName(const std::string& name);

// The effect movie's file in the effects folder; empty for "(none)" or a
// name that is not a plain file name.
std::optional<std::filesystem::path> effectFilePath(const std::string& effect,
                                                    const std::filesystem::path& effectsFolder);

} // namespace sc
