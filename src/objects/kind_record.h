// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <utility>

namespace sc {

class TKBase;
class TKStream;

// How every kind reads its own part of an object record after the base
// record. The fields are read in groups into locals and applied once the
// group was there whole. A record that ends early, or a step that throws
// (a picture or file that cannot be handled), stops the reading: the kind
// hands the reason to loadFailed() and the scene loader reports the object
// and stops at it, since the rest of the stream would be read misaligned.
class TKKindRecordReader {
public:
    // kindWord names the record in the reason ("balloon").
    TKKindRecordReader(TKStream& stream, std::string kindWord);

    TKStream& stream() const { return m_stream; }
    int version() const { return m_version; }
    // The record is of `version` or later.
    bool since(int version) const { return m_version >= version; }
    // True while every value read so far was present; false once one ran
    // past the end, the reason then kept.
    bool intact();
    const std::string& error() const { return m_error; }

    // Runs the kind's reading; false when it answered false, the record
    // ended early or a step threw; error() then says why.
    template <class Read> bool run(Read&& read) {
        try {
            return std::forward<Read>(read)(*this) && intact();
        } catch (const std::exception& e) {
            m_error = "the " + m_kindWord + " record cannot be read (" + e.what() + ")";
        } catch (...) {
            m_error = "the " + m_kindWord + " record cannot be read";
        }
        return false;
    }

private:
    TKStream& m_stream;
    std::string m_kindWord;
    int m_version = 0;
    std::string m_error;
};

// Number of the scene the object is on, 0 off a scene.
uint16_t objectSceneNumber(const TKBase& object);

// The speech part of an undo snapshot: a flag, and when the object has
// speech the lower-cased name (scene number, "u", the scene's next snapshot
// number, ".sc") the speech file moved to in the working folder, so that
// the undo copy keeps it after the object is gone.
void writeSnapshotSpeech(TKStream& stream, TKBase& object, const std::filesystem::path& speechFile);
// Reads that part and moves the named file back to speechFile; a name that
// is not a plain name of the working folder is ignored. False when the
// record ends early.
bool readSnapshotSpeech(TKKindRecordReader& reader, TKBase& object,
                        const std::filesystem::path& speechFile);

} // namespace sc
