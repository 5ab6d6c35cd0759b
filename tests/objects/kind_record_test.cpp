// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/kind_record.h"

#include "common/typed_stream.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace sc {
namespace {

// Checks the reader that wraps the reading of one kind's record: its version gate, a step that
// runs past the end and a step that throws. The helper fills a stream through a callback, splits
// the version into tens and units, so 65 becomes 6 and 5, and rewinds, since reading starts at the
// current position.
TKStream streamOf(int version, void (*fill)(TKStream&)) {
    TKStream s;
    fill(s);
    s.setVersion(uint8_t(version / 10), uint8_t(version % 10));
    s.setPosition(0);
    return s;
}

TEST(KindRecordReader, GatesReadsAndStopsAtTheEnd) {
    TKStream s = streamOf(65, [](TKStream& t) {
        t.writeByte(3);
        t.writeInteger(7);
    });
    TKKindRecordReader reader(s, "note");
    EXPECT_TRUE(reader.since(65));
    EXPECT_FALSE(reader.since(80));
    int32_t got = 0;
    EXPECT_TRUE(reader.run([&](TKKindRecordReader& r) {
        r.stream().readByte();
        got = r.stream().readInteger();
        return r.intact();
    }));
    EXPECT_EQ(got, 7);
    EXPECT_TRUE(reader.error().empty());

    // One value more than the record holds.
    TKStream t = streamOf(65, [](TKStream& u) { u.writeByte(3); });
    // The step returns true, yet run gives false: the lone byte is used up and the integer read
    // passes the end.
    TKKindRecordReader shortReader(t, "note");
    EXPECT_FALSE(shortReader.run([](TKKindRecordReader& r) {
        r.stream().readByte();
        r.stream().readInteger();
        return true;
    }));
    EXPECT_EQ(shortReader.error(), "the note record ends early");
}

TEST(KindRecordReader, AThrowingStepIsADamagedRecord) {
    TKStream s = streamOf(110, [](TKStream& t) { t.writeByte(1); });
    TKKindRecordReader reader(s, "text");
    EXPECT_FALSE(
        reader.run([](TKKindRecordReader&) -> bool { throw std::runtime_error("no picture"); }));
    EXPECT_EQ(reader.error(), "the text record cannot be read (no picture)");
    TKKindRecordReader other(s, "text");
    // An int carries no message, so the error has no part in brackets.
    EXPECT_FALSE(other.run([](TKKindRecordReader&) -> bool { throw 1; }));
    EXPECT_EQ(other.error(), "the text record cannot be read");
}

} // namespace
} // namespace sc
