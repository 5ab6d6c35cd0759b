// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/kind_record.h"

#include "common/text_utils.h"
#include "common/typed_stream.h"
#include "model/media_name.h"
#include "model/object_base.h"
#include "model/slide.h"

namespace sc {

namespace fs = std::filesystem;

// Reads and writes the parts of an object record that the kinds share. The reader takes the
// version from the stream once, on construction, and keeps only a reference, so the stream must
// outlive it. The two speech functions mirror each other: a flag, then a file name only when the
// flag is true.
TKKindRecordReader::TKKindRecordReader(TKStream& stream, std::string kindWord)
    : m_stream(stream), m_kindWord(std::move(kindWord)), m_version(stream.getVersion()) {}

bool TKKindRecordReader::intact() {
    if (!m_stream.failed())
        return true;
    // A reason that is already there is kept.
    if (m_error.empty())
        m_error = "the " + m_kindWord + " record ends early";
    return false;
}

uint16_t objectSceneNumber(const TKBase& object) {
    const auto* slide = dynamic_cast<const TKSlide*>(&object.scene());
    return slide ? slide->number() : 0;
}

void writeSnapshotSpeech(TKStream& stream, TKBase& object, const fs::path& speechFile) {
    std::error_code ec;
    const bool speech = fs::is_regular_file(speechFile, ec);
    stream.writeBoolean(speech);
    if (!speech)
        return;
    // Scene 3 with snapshot number 12 gives "3u12.sc".
    const std::string name =
        lowerAscii(std::to_string(objectSceneNumber(object)) + "u" +
                   std::to_string(object.scene().nextSnapshotNumber()) + ".sc");
    fs::rename(speechFile, object.scene().workingFolder() / name, ec);
    stream.writeString(name);
}

bool readSnapshotSpeech(TKKindRecordReader& reader, TKBase& object, const fs::path& speechFile) {
    TKStream& stream = reader.stream();
    const bool speech = stream.readBoolean();
    if (!reader.intact())
        return false;
    if (!speech)
        return true;
    const std::string name = stream.readString();
    if (!reader.intact())
        return false;
    // A name that does not resolve still counts as read, because the stream is already past it.
    if (const auto file = resolveMediaName(object.scene().workingFolder(), name)) {
        std::error_code ec;
        fs::rename(*file, speechFile, ec);
    }
    return true;
}

} // namespace sc
