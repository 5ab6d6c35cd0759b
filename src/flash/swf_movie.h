// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_tag.h"
#include "flash/swf_types.h"
#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace sc {

class FSWFStream;

// A SWF movie under construction: its tags in output order, its frame count,
// its SWF version and its character-ID counter, and the writer of the "FWS"
// (plain) and "CWS" (zlib) files.
//
// Each movie numbers its own characters from 1, so two movies can be built at
// the same time. A failed build (an ID past 65,535, a value that does not fit
// its field) is sticky: status() keeps it and every save answers it. A file
// that cannot be written makes that save answer ErrorKind::Io.
class FObjCollection {
public:
    FObjCollection();
    virtual ~FObjCollection();
    FObjCollection(const FObjCollection&) = delete;
    FObjCollection& operator=(const FObjCollection&) = delete;

    // Appends a tag and takes ownership; a ShowFrame counts one frame.
    // Returns the tag for further use by the caller.
    template <typename T> T* addObject(std::unique_ptr<T> obj) {
        static_assert(std::is_base_of_v<FObj, T>);
        T* raw = obj.get();
        addObjectImpl(std::unique_ptr<FObj>(std::move(obj)));
        return raw;
    }

    // The next character ID of this movie (1 for its first character). Past
    // 65,535 the movie fails and 0 is returned.
    uint16_t nextCharacterId();
    // The last ID handed out (0 before the first).
    uint16_t lastCharacterId() const { return m_characterIdCounter; }

    uint16_t frameCount() const { return m_frameCount; }
    const std::vector<std::unique_ptr<FObj>>& objects() const { return m_objects; }
    // Removes the tags for which `pred` is true.
    void removeObjectsIf(const std::function<bool(const FObj&)>& pred) {
        m_frameCount = uint16_t(m_frameCount - eraseObjectsIf(m_objects, pred));
    }

    // Vertical offset (pixels) at which scene content starts; only the
    // builders that place content read it.
    int contentTop() const { return m_contentTop; }
    void setContentTop(int pixels) { m_contentTop = pixels; }

    // SWF version of the file header; 6 for a new movie.
    uint8_t version() const { return m_version; }
    void setVersion(uint8_t version) { m_version = version; }

    // Writes the movie file atomically (an existing file is replaced only by a
    // complete new one). Width and height in twips, frame rate in whole frames
    // per second. The build's failure when the movie failed, ErrorKind::Io
    // when the file could not be written, ErrorKind::Failed when compression
    // failed.
    Status saveToFile(const std::filesystem::path& fileName, Twips width, Twips height,
                      uint8_t frameRate, bool compressed);
    // The same bytes into `out` (replacing its content); `out` is left as it
    // was on failure.
    Status saveToBuffer(std::vector<uint8_t>& out, Twips width, Twips height, uint8_t frameRate,
                        bool compressed);

    // True once the build failed (a field or ID out of range); sticky.
    bool failed() const { return !m_status.ok(); }
    // Ok, or the build's first failure.
    const Status& status() const { return m_status; }
    // Records a failure of the build (ErrorKind::Failed unless given); the
    // first one stays.
    void fail(std::string message) { fail(Error{ErrorKind::Failed, std::move(message)}); }
    void fail(Error error);

private:
    void addObjectImpl(std::unique_ptr<FObj> obj);
    // Frame header, every tag, End. The failure (also recorded as the build's)
    // when a field did not fit or the body is too large.
    Status encodeBody(FSWFStream& body, Twips width, Twips height, uint8_t frameRate);

    std::vector<std::unique_ptr<FObj>> m_objects;
    uint16_t m_frameCount = 0;
    int m_contentTop = 0;
    uint8_t m_version = 6;
    uint16_t m_characterIdCounter = 0;
    Status m_status;
};

} // namespace sc
