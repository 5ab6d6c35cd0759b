// SPDX-License-Identifier: GPL-3.0-or-later
// "index.sc": the list of scenes.
#include "model/project.h"

#include "common/typed_stream.h"

namespace sc {

// ---- index.sc --------------------------------------------------------------

void writeSceneIndex(TKStream& s, const std::vector<TKSceneIndexEntry>& entries) {
    s.writeWord(uint16_t(entries.size()));
    for (const TKSceneIndexEntry& e : entries) {
        s.writeString(e.name);
        s.writeWord(e.number);
    }
}

Status readSceneIndex(TKStream& s, std::vector<TKSceneIndexEntry>& entries) {
    const uint16_t count = s.readWord();
    // Each entry takes at least its name's length and its number.
    if (s.failed() || int64_t(count) * 4 > s.remaining())
        return {ErrorKind::Malformed, "index.sc is damaged"};
    std::vector<TKSceneIndexEntry> read(count);
    for (TKSceneIndexEntry& e : read) {
        e.name = s.readString();
        e.number = s.readWord();
    }
    if (s.failed())
        return {ErrorKind::Truncated, "index.sc ends early"};
    entries = std::move(read);
    return {};
}

} // namespace sc
