// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/key_strokes_collection.h"

#include "common/compressed_bitmap.h"
#include "common/typed_stream.h"
#include "model/media_name.h"

#include <algorithm>
#include <system_error>

namespace sc {

namespace {

// Smallest stored patch: an empty name and five int32 values.
constexpr int64_t kMinImageBytes = 2 + 5 * 4;

// A fragment without capital or full stop, because the collection wraps it into a sentence such as
// "Key stroke 2 cannot be read: the record ends early."
Status endsEarly() {
    return Status(ErrorKind::Truncated, "the record ends early");
}

} // namespace

// ---- TKKeyStrokeEx -------------------------------------------------------------------

std::string TKKeyStrokeEx::getDisplayName() const {
    return "Keystroke " + std::to_string(m_number);
}

// The order and widths must match loadFromStream and readImages. Frames go out as unsigned and are
// cast back on loading, so a negative frame survives the round trip.
void TKKeyStrokeEx::saveToStream(TKStream& s) const {
    s.writeWord(m_number);
    s.writeCardinal(uint32_t(m_startFrame));
    s.writeCardinal(uint32_t(m_endFrame));
    s.writeByte(m_flag);
    s.writeInteger(m_value);
    s.writeInteger(int32_t(m_images.size()));
    for (const TKKImageEx& image : m_images) {
        s.writeString(image.name);
        s.writeInteger(image.x);
        s.writeInteger(image.y);
        s.writeInteger(image.width);
        s.writeInteger(image.height);
        s.writeInteger(image.step);
    }
}

// Reads the tail that current and old records share: the picture count, then the pictures.
Status TKKeyStrokeEx::readImages(TKStream& s) {
    const int32_t n = s.readInteger();
    if (s.failed())
        return endsEarly();
    // Checked before reserve, so a damaged count cannot ask for a huge allocation. A picture takes
    // at least 22 bytes: with 100 bytes left, a count of 4 passes and 5 is refused.
    if (n < 0 || int64_t(n) > s.remaining() / kMinImageBytes)
        return Status(ErrorKind::Malformed,
                      "the picture count " + std::to_string(n) + " does not fit");
    // Collected aside and moved in at the end, so a failure half way leaves the present pictures
    // as they were.
    std::vector<TKKImageEx> images;
    images.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        TKKImageEx image;
        image.name = s.readString();
        image.x = s.readInteger();
        image.y = s.readInteger();
        image.width = s.readInteger();
        image.height = s.readInteger();
        image.step = s.readInteger();
        if (s.failed())
            return endsEarly();
        images.push_back(std::move(image));
    }
    m_images = std::move(images);
    return {};
}

// The fields are assigned before the stream is checked, so after an error the object may be half
// filled; the collection drops such an item.
Status TKKeyStrokeEx::loadFromStream(TKStream& s) {
    m_number = s.readWord();
    m_startFrame = int32_t(s.readCardinal());
    m_endFrame = int32_t(s.readCardinal());
    m_flag = s.readByte();
    m_value = s.readInteger();
    if (s.failed())
        return endsEarly();
    return readImages(s);
}

// Most reads here only step over old fields, but their order and widths keep the stream in place
// for the ones that are kept. Frames are 16-bit in this form, so they lie in 0..65535.
Status TKKeyStrokeEx::loadLegacyFromStream(TKStream& s) {
    m_number = s.readWord();
    s.readRawString();
    s.readByte();
    s.readByte();
    for (int i = 0; i < 4; ++i)
        s.readSmallInt();
    m_startFrame = s.readWord();
    s.readWord();
    m_endFrame = s.readWord();
    s.readRawString();
    s.readByte();
    s.readWord();
    s.readRawString();
    s.readByte();
    s.readWord();
    // Records up to version 59 lack these fields, and value and flag keep their defaults of 0.
    // Here the value comes before the flag with a skipped byte between them, unlike the current
    // form.
    if (s.getVersion() > 59) {
        m_value = s.readInteger();
        s.readByte();
        m_flag = s.readByte();
    }
    if (s.failed())
        return endsEarly();
    return readImages(s);
}

// ---- TKKeyStrokesCollection ----------------------------------------------------------

TKKeyStrokeEx* TKKeyStrokesCollection::getItem(int index) const {
    if (index < 0 || index >= count())
        return nullptr;
    return m_items[size_t(index)].get();
}

TKKeyStrokeEx* TKKeyStrokesCollection::add() {
    auto item = std::make_unique<TKKeyStrokeEx>(this);
    item->setNumber(m_nextNumber);
    // The counter stops at 65535 instead of wrapping round to 0.
    if (m_nextNumber < UINT16_MAX)
        ++m_nextNumber;
    m_items.push_back(std::move(item));
    // The pointer stays valid while the list grows, since the vector moves the owning pointers and
    // not the key strokes; clear ends it.
    return m_items.back().get();
}

// The next number is not reset: after key strokes 1 to 3 are cleared, add gives 4.
void TKKeyStrokesCollection::clear() {
    m_items.clear();
}

int32_t TKKeyStrokesCollection::getLastEndFrame() const {
    int32_t last = 0;
    // Looks at every item because the list is not kept sorted by end frame.
    for (const auto& item : m_items)
        last = std::max(last, item->endFrame());
    return last;
}

void TKKeyStrokesCollection::noteNumber(uint16_t number) {
    // With 4 as the next number, a stored 7 makes it 8, while a stored 2 leaves it at 4.
    if (number >= m_nextNumber)
        m_nextNumber = number < UINT16_MAX ? uint16_t(number + 1) : UINT16_MAX;
}

void TKKeyStrokesCollection::saveToStream(TKStream& s) const {
    s.writeBoolean(m_mute);
    s.writeInteger(count());
    for (const auto& item : m_items)
        item->saveToStream(s);
}

Status TKKeyStrokesCollection::loadFromStream(TKStream& s) {
    // Smallest stored key stroke: number, frames, flag, value, no pictures.
    constexpr int64_t kMinItemBytes = 2 + 4 + 4 + 1 + 4 + 4;
    const bool mute = s.readBoolean();
    const int32_t n = s.readInteger();
    if (s.failed())
        return Status(ErrorKind::Truncated,
                      "The key strokes cannot be read: the record ends early.");
    // The smallest key stroke takes 19 bytes, so with 40 bytes left a count of 2 passes and 3 is
    // refused.
    if (n < 0 || int64_t(n) > s.remaining() / kMinItemBytes)
        return Status(ErrorKind::Malformed, "The key strokes cannot be read: the count " +
                                                std::to_string(n) + " does not fit the record.");
    // Set only after the count has passed, so a refused header leaves the collection unchanged.
    m_mute = mute;
    for (int32_t i = 0; i < n; ++i) {
        auto item = std::make_unique<TKKeyStrokeEx>(this);
        if (Status read = item->loadFromStream(s); !read) {
            // A refused picture count is no stream failure by itself. Marking it stops the caller
            // from reading on in the middle of a record.
            s.setFailed();
            return Status(read.kind(), "Key stroke " + std::to_string(i + 1) +
                                           " cannot be read: " + read.message() + ".");
        }
        // Keeps the stored number and moves the counter past it, so that add does not hand it out
        // again.
        noteNumber(item->number());
        m_items.push_back(std::move(item));
    }
    return {};
}

Status TKKeyStrokesCollection::loadLegacyItem(TKStream& s) {
    auto item = std::make_unique<TKKeyStrokeEx>(this);
    if (Status read = item->loadLegacyFromStream(s); !read) {
        s.setFailed();
        return Status(read.kind(), "An old key stroke cannot be read: " + read.message() + ".");
    }
    noteNumber(item->number());
    convertOldPatches(*item);
    m_items.push_back(std::move(item));
    return {};
}

// Reports nothing: a patch that cannot be converted is skipped, keeps its raw file, and the key
// stroke still loads.
void TKKeyStrokesCollection::convertOldPatches(const TKKeyStrokeEx& item) {
    if (m_workFolder.empty())
        return;
    for (const TKKImageEx& image : item.images()) {
        // Stored names are single names inside the working folder.
        const auto raw = resolveMediaName(m_workFolder, image.name + ".sc31");
        // Also passes over a patch whose raw file is already gone, as when two pictures share a
        // name and the first was converted.
        if (!raw || !std::filesystem::is_regular_file(*raw))
            continue;
        const auto target = resolveMediaName(m_workFolder, image.name + ".sc51");
        QImage picture;
        // The raw file is removed only after these steps succeed in turn, so a failed load or save
        // never costs the only copy.
        if (!target || !loadRawBitmap(picture, *raw) || !saveCompressedBitmap(picture, *target))
            continue;
        // With the error code a failed removal does not throw; the raw file just stays beside the
        // converted one.
        std::error_code ec;
        std::filesystem::remove(*raw, ec);
    }
}

} // namespace sc
