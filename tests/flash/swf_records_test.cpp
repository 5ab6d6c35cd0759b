// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_actions.h"
#include "flash/swf_bit_writer.h"
#include "flash/swf_records.h"
#include "flash/swf_sound_info.h"

#include "swf_check.h"

#include <functional>
#include <gtest/gtest.h>

using namespace sc;
using sc::test::hexBytes;
using sc::test::hexDump;

namespace {

// Checks the bytes that small SWF records (colours, matrices, rectangles, colour transforms,
// strings, actions, sound info) write into an FSWFStream. One table pairs a callback, which writes
// a record to the stream it is given, with the expected bytes as hex text, and a loop runs each
// row on its own stream. A second table holds values too large for their fields, where the stream
// has to end up failed. The last test reads a matrix's encoded integers directly, without going
// through the bits.
struct RecordCase {
    const char* name;
    std::function<void(FSWFStream&)> write;
    const char* bytes;
};

// The colour comes in by value, so the switch to four bytes touches only this copy; the alpha then
// written is FF.
FColor withAlphaMode(FColor c) {
    c.setAlphaMode(true);
    return c;
}

const Fixed16 kOne = Fixed16::one();

std::vector<RecordCase> recordCases() {
    return {
        {"RGB", [](FSWFStream& s) { FColor(255, 0, 0).writeToStream(s); }, "FF 00 00"},
        {"RGB switched to RGBA",
         [](FSWFStream& s) { withAlphaMode(FColor(255, 0, 0)).writeToStream(s); }, "FF 00 00 FF"},
        {"RGBA", [](FSWFStream& s) { FColor::createRGBA(1, 2, 3, 4).writeToStream(s); },
         "01 02 03 04"},
        {"identity matrix", [](FSWFStream& s) { FMatrix::identity().writeToStream(s); }, "00"},
        {"matrix turned 90 degrees",
         [](FSWFStream& s) {
             // Both widths include a sign bit: 65536 needs 17 bits plus sign, hence 18, and 200
             // needs 8 plus sign, hence 9.
             FMatrix(true, kOne, kOne, true, 90, 0, Twips(200), Twips(100)).writeToStream(s);
         },
         // ScaleX'/Y' 0 in 1 bit, skews -65536/65536 in 18 bits, translate 9 bits
         "84 CB 00 00 40 00 12 C8 32 00"},
        {"matrix angle 0 drops the rotate part",
         [](FSWFStream& s) {
             FMatrix(true, kOne, kOne, true, 0, 0, Twips(0), Twips(0)).writeToStream(s);
         },
         "C9 00 00 40 00 00"},
        {"matrix angle 360 is angle 0",
         [](FSWFStream& s) {
             FMatrix(true, kOne, kOne, true, 360, 360, Twips(0), Twips(0)).writeToStream(s);
         },
         "C9 00 00 40 00 00"},
        {"matrix second angle keeps a zero rotate part",
         [](FSWFStream& s) {
             // With angles 0 and 30 the rotate flag stays set and two zero skews follow in 1 bit
             // each: 0 1 00001 0 0 00000, padded to 42 00.
             FMatrix(false, kOne, kOne, true, 0, 30, Twips(0), Twips(0)).writeToStream(s);
         },
         "42 00"},
        {"matrix translation only",
         [](FSWFStream& s) {
             // 40 needs 6 bits plus sign, so both fields take 7: 0 0 00111 1101100 0101000, where
             // 1101100 is -20.
             FMatrix(false, kOne, kOne, false, 0, 0, Twips(-20), Twips(40)).writeToStream(s);
         },
         "0F B1 40"},
        {"matrix scale only",
         [](FSWFStream& s) {
             // As 16.16 values these are 0.5 and 2.0. The larger, 2^17, sets the width both share:
             // 18 bits plus sign, so 19.
             FMatrix(true, Fixed16(32768), Fixed16(131072), false, 0, 0, Twips(0), Twips(0))
                 .writeToStream(s);
         },
         "CC 40 00 20 00 00 00"},
        {"zero rect", [](FSWFStream& s) { FRect().writeToStream(s); }, "08 00"},
        {"640x480 rect",
         [](FSWFStream& s) {
             // The arguments go x min, y min, x max, y max, but the stream holds both x values
             // first. 12800 takes 14 bits plus sign, which gives the width of 15.
             FRect(Twips(0), Twips(0), Twips(12800), Twips(9600)).writeToStream(s);
         },
         // NBits 15
         "78 00 06 40 00 00 12 C0 00"},
        {"unchanged colour transform", [](FSWFStream& s) { FCXFormWAlpha().writeToStream(s); },
         "04"},
        {"alpha fade",
         [](FSWFStream& s) {
             FCXFormWAlpha(false, true, Fixed8(256), Fixed8(256), Fixed8(256), Fixed8(128), 0, 0, 0,
                           0)
                 .writeToStream(s);
         },
         "69 00 40 10 02 00"},
        {"multiply and add terms",
         [](FSWFStream& s) {
             // The add flag comes first in the stream, yet the multiply terms are written before
             // the add terms. All eight share one width: 256 needs 9 bits plus sign, and those 10
             // bits also hold -255.
             FCXFormWAlpha(true, true, Fixed8(256), Fixed8(256), Fixed8(256), Fixed8(256), -255, 0,
                           10, 0)
                 .writeToStream(s);
         },
         "E9 00 40 10 04 03 01 00 00 A0 00"},
        {"string", [](FSWFStream& s) { FString("Hi").writeToStream(s, true); }, "48 69 00"},
        {"string unterminated", [](FSWFStream& s) { FString("Hi").writeToStream(s, false); },
         "48 69"},
        {"UTF-8 string", [](FSWFStream& s) { FString("\xC3\xA9").writeToStream(s, true); },
         "C3 A9 00"},
        {"push string", [](FSWFStream& s) { FActionPush("URL").writeToStream(s); },
         "96 05 00 00 55 52 4C 00"},
        {"push true", [](FSWFStream& s) { FActionPush::createBoolean(true).writeToStream(s); },
         "96 02 00 05 01"},
        {"push false", [](FSWFStream& s) { FActionPush::createBoolean(false).writeToStream(s); },
         "96 02 00 05 00"},
        {"set variable", [](FSWFStream& s) { FActionSetVariable().writeToStream(s); }, "1D"},
        {"plain sound info", [](FSWFStream& s) { FSoundInfo().writeToStream(s); }, "00"},
        {"sound info with in point and loops",
         [](FSWFStream& s) {
             // Flag byte 25 has the first argument, 2, in its high half and loops (4) plus in
             // point (1) in its low half. The out point is passed as 0 but takes no bytes, because
             // its flag is off.
             FSoundInfo(0x2, false, true, false, true, 44100, 0, 3, {}).writeToStream(s);
         },
         "25 44 AC 00 00 03 00"},
        {"sound info with envelope",
         [](FSWFStream& s) {
             FSoundInfo(0, true, false, false, false, 0, 0, 0, {{1, 2, 3}}).writeToStream(s);
         },
         "08 01 01 00 00 00 02 00 03 00"},
    };
}

} // namespace

TEST(SwfRecords, CaseTable) {
    for (const RecordCase& c : recordCases()) {
        FSWFStream s;
        c.write(s);
        EXPECT_FALSE(s.failed()) << c.name << ": " << s.status().message();
        EXPECT_EQ(hexDump(s.toBytes()), hexDump(hexBytes(c.bytes))) << c.name;
    }
}

TEST(SwfRecords, ValuesThatDoNotFitFailTheStream) {
    // The push length counts the type byte, the text and the closing zero, so 65534 letters make
    // 65536, one more than 16 bits hold.
    const std::vector<std::pair<const char*, std::function<void(FSWFStream&)>>> cases = {
        {"colour term needs 17 bits",
         [](FSWFStream& s) {
             // 40000 needs 16 bits plus sign, while the 4-bit width field can state 15 at most.
             FCXFormWAlpha(false, true, Fixed8(40000), Fixed8(256), Fixed8(256), Fixed8(256), 0, 0,
                           0, 0)
                 .writeToStream(s);
         }},
        {"translation beyond 31 bits",
         [](FSWFStream& s) {
             FMatrix(false, kOne, kOne, false, 0, 0, Twips(INT32_MAX), Twips(0)).writeToStream(s);
         }},
        {"push string longer than its 16-bit length",
         [](FSWFStream& s) { FActionPush(std::string(65534, 'a')).writeToStream(s); }},
        {"envelope of 256 points",
         [](FSWFStream& s) {
             // The point count is a single byte, so 255 points is the limit.
             FSoundInfo(0, true, false, false, false, 0, 0, 0,
                        std::vector<FSoundEnvelopePoint>(256))
                 .writeToStream(s);
         }},
    };
    for (const auto& [name, write] : cases) {
        FSWFStream s;
        write(s);
        EXPECT_TRUE(s.failed()) << name;
    }
    // The longest string that still fits: 1 + 65533 + 1 = 65535.
    FSWFStream longest;
    FActionPush(std::string(65533, 'a')).writeToStream(longest);
    EXPECT_FALSE(longest.failed()) << longest.status().message();
}

TEST(SwfRecords, MatrixTurnsCounterClockwiseOnScreen) {
    // SWF's y axis points down: (1, 0) maps to (cos, RotateSkew0) and must go
    // up the screen for a positive angle.
    FMatrix m(true, kOne, kOne, true, 30, 0, Twips(0), Twips(0));
    FMatrix::Encoded e = m.encoded();
    ASSERT_TRUE(e.hasRotate);
    EXPECT_EQ(e.scaleX, 56756); // round(cos 30 * 65536)
    EXPECT_EQ(e.scaleY, 56756);
    // sin 30 is 0.5, or 32768 in 16.16. The minus sign sends (1, 0) to y = -0.5, which is up on
    // the screen.
    EXPECT_EQ(e.rotateSkew0, -32768);
    EXPECT_EQ(e.rotateSkew1, 32768);
}
