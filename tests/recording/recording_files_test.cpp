// SPDX-License-Identifier: GPL-3.0-or-later
// The files a take leaves: names, the sound header and its repair, and the
// cursor and marks files as the scene's model reads them.
#include "common/typed_stream.h"
#include "model/cursor_path.h"
#include "model/timeline_marks.h"
#include "recording/recorded_cursor.h"
#include "recording/recorded_marks.h"
#include "recording/recording_files.h"
#include "recording/wave_file.h"
#include "status_assert.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

using test::TempDir;

// The first argument leads each name without zero padding, so 4 gives "4 scene.cap" and 12 gives
// "12 cursor.cap".
TEST(RecordingFiles, ShotFileNames) {
    EXPECT_EQ(shotSceneFileName(4), "4 scene.cap");
    EXPECT_EQ(shotPieceFileName(4, 2, 3), "4 scene 2-3.cap");
    EXPECT_EQ(shotCursorFileName(12), "12 cursor.cap");
}

TEST(RecordingFiles, WaveHeaderLayout) {
    // The header is 46 bytes because the format chunk is 18 bytes long. The RIFF size leaves out
    // its own first 8 bytes: 1000 + 46 - 8 = 1038, stored low byte first as 0x0E, 0x04. The byte
    // rate is 22050 x 2 = 44100 (0x44, 0xAC).
    const auto h = recordingWaveHeader(22050, 1000);
    const std::vector<uint8_t> expected = {
        'R', 'I', 'F', 'F', 0x0E, 0x04, 0,   0,   'W',  'A',  'V',  'E',  'f',  'm',  't', ' ',
        18,  0,   0,   0,   1,    0,    1,   0,   0x22, 0x56, 0,    0,    0x44, 0xAC, 0,   0,
        2,   0,   16,  0,   0,    0,    'd', 'a', 't',  'a',  0xE8, 0x03, 0,    0};
    EXPECT_EQ(std::vector<uint8_t>(h.begin(), h.end()), expected);
    // An empty recording has both sizes 0.
    const auto empty = recordingWaveHeader(22050, 0);
    // Or-ing the four bytes gives 0 only if each is 0. The RIFF size is therefore 0 here too, not
    // the 38 that the sum for 1000 bytes would suggest.
    EXPECT_EQ(empty[4] | empty[5] | empty[6] | empty[7], 0);
    EXPECT_EQ(empty[42] | empty[43] | empty[44] | empty[45], 0);
}

TEST(RecordingFiles, RepairSetsTheSizesOfACutOffRecording) {
    TempDir dir;
    // What a recorder killed mid-take leaves: the header still says 0, and
    // an odd byte was half written.
    const auto header = recordingWaveHeader(22050, 0);
    std::vector<uint8_t> bytes(header.begin(), header.end());
    // 2205 samples of two bytes, low byte first, make 4410 bytes of sound; the single byte after
    // them brings the total to 4411.
    for (int i = 0; i < 2205; ++i) {
        bytes.push_back(uint8_t(i));
        bytes.push_back(uint8_t(i >> 8));
    }
    bytes.push_back(0x7F);
    test::writeFile(dir / "recsc.wav", bytes);

    uint64_t data = 0;
    uint32_t rate = 0;
    ASSERT_TRUE(repairRecordingWave(dir / "recsc.wav", &data, &rate));
    // The size counts whole samples only: 4411 bytes follow the header, but the half-written last
    // one is left out.
    EXPECT_EQ(data, 4410u);
    // This output is in bytes per second, 22050 x 2, whereas the reader below reports 22050
    // samples per second for the same file.
    EXPECT_EQ(rate, 44100u);
    WaveFileReader reader;
    ASSERT_EQ(reader.open(dir / "recsc.wav"), kWaveOk);
    EXPECT_EQ(reader.dataSize(), 4410u);
    EXPECT_EQ(reader.format().samplesPerSec, 22050u);

    test::writeFile(dir / "other.wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0});
    // Eight bytes cannot hold a header, so the repair must fail with a message and leave the file
    // at its length. Both outputs are null in this call.
    const Status repaired = repairRecordingWave(dir / "other.wav", nullptr, nullptr);
    EXPECT_EQ(repaired.kind(), ErrorKind::Truncated);
    EXPECT_FALSE(repaired.message().empty());
    EXPECT_EQ(test::readFile(dir / "other.wav").size(), 8u);
}

// One half-transparent pixel (alpha 0x80) in an opaque picture makes a lost alpha channel or a
// shifted row show up when pictures are compared.
QImage pointerPicture(uint32_t colour) {
    QImage img(3, 2, QImage::Format_ARGB32);
    img.fill(colour);
    img.setPixel(1, 1, 0x80102030);
    return img;
}

TEST(RecordingFiles, CursorFileReadsBackInTheSceneModel) {
    TempDir dir;
    RecordedCursor c;
    c.addGroup();
    const int p0 = c.findOrAddPointer(pointerPicture(0xFF00FF00), 1, 2);
    // A pointer is identified by its picture and hot spot together: the same pair returns the old
    // index, while a changed hot spot alone makes a new entry.
    EXPECT_EQ(c.findOrAddPointer(pointerPicture(0xFF00FF00), 1, 2), p0);
    const int p1 = c.findOrAddPointer(pointerPicture(0xFF00FF00), 0, 2); // another hot spot
    EXPECT_NE(p1, p0);
    EXPECT_TRUE(c.addPoint(10, 20, p0, 1.3));
    EXPECT_FALSE(c.addPoint(10, 20, p0, 1.3)); // a repeat
    EXPECT_TRUE(c.addPoint(15, 25, p1, 2.5));
    // The click kind and the element go to the group added last, so they must be set before the
    // next addGroup().
    c.setClickKind(kRecClickSingle);
    c.setElement({1, 2, 30, 40}, {5, 6, 7, 8}, "Press Me", 43, 0x100004);
    c.addGroup();
    c.addPoint(15, 25, p1, 3.0);
    ASSERT_TRUE(c.saveToFile(dir / "rec.fmc"));
    // The file header names its extension.
    const std::vector<uint8_t> bytes = test::readFile(dir / "rec.fmc");
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "FMC");
    EXPECT_EQ(bytes[3], 11);

    TKCursors model;
    ASSERT_TRUE(test::isOk(model.loadFromFile(dir / "rec.fmc")));
    // Three findOrAddPointer() calls leave two pointers, as the second call found the first one's
    // entry.
    ASSERT_EQ(model.pointerCount(), 2);
    EXPECT_EQ(model.getPointer(0)->hotSpotX(), 1);
    EXPECT_EQ(model.getPointer(0)->pixels(), pointerPicture(0xFF00FF00));
    ASSERT_EQ(model.groupCount(), 2);
    const TKCursorGroup* g = model.getGroup(0);
    EXPECT_EQ(g->clickKind(), kRecClickSingle);
    // Nothing above set a path type, so this is what a recorded group gets by itself; the same
    // holds for the scale of 1 below.
    EXPECT_EQ(g->pathType(), kRecPathCustom);
    EXPECT_EQ(g->elementName(), "Press Me");
    EXPECT_EQ(g->elementRole(), 43);
    EXPECT_EQ(g->elementState(), 0x100004);
    EXPECT_EQ(g->windowRect(), (PixelRect{1, 2, 30, 40}));
    EXPECT_EQ(g->elementRect(), (PixelRect{5, 6, 7, 8}));
    // Two points, not three: the refused repeat must not reach the file.
    ASSERT_EQ(g->pointCount(), 2);
    EXPECT_DOUBLE_EQ(g->getPoint(0)->time(), 1.3);
    EXPECT_EQ(g->getPoint(1)->x(), 15);
    EXPECT_EQ(g->getPoint(1)->pointerIndex(), p1);
    EXPECT_EQ(g->getPoint(1)->scale(), 1.0f);
    EXPECT_EQ(model.getGroup(1)->getDisplayName(), "Cursor 2");
    // The second group never had setElement() called, and -1 tells that apart from a real role.
    EXPECT_EQ(model.getGroup(1)->elementRole(), -1);
}

TEST(RecordingFiles, EmptyCursorAndMarksFilesReadBack) {
    TempDir dir;
    ASSERT_TRUE(RecordedCursor().saveToFile(dir / "rec.fmc"));
    ASSERT_TRUE(RecordedMarks().saveToFile(dir / "rec.mrk"));
    TKCursors cursors;
    ASSERT_TRUE(cursors.loadFromFile(dir / "rec.fmc"));
    EXPECT_EQ(cursors.groupCount(), 0);
    TKStream s;
    ASSERT_TRUE(s.loadFromFile(dir / "rec.mrk"));
    EXPECT_EQ(test::readFile(dir / "rec.mrk")[0], 'M');
    TKTimelineMarks marks;
    ASSERT_TRUE(marks.loadFromStream(s));
    EXPECT_EQ(marks.getCount(), 0);
}

TEST(RecordingFiles, MarksFileReadsBackInTheSceneModel) {
    RecordedMarks marks;
    EXPECT_EQ(marks.addMark("Drag and drop", 10.0), 0);
    // Within one frame of frame 10 is refused; two frames away is not.
    EXPECT_EQ(marks.addMark("x", 9.0), -1);
    EXPECT_EQ(marks.addMark("x", 11.0), -1);
    RecordedAction action{12, 34, std::string(300, 'n'), 43, 0x4};
    // The return value is the index after sorting, so a later mark at an earlier frame gets 0 and
    // moves the first mark to index 1.
    EXPECT_EQ(marks.addRecordedMark(action, 5.6), 0); // sorted before frame 10
    // Ids follow the order of adding, not of position, and the two refused marks used none up.
    EXPECT_EQ(marks.mark(0).id, 2);
    EXPECT_EQ(marks.mark(1).id, 1);

    TKStream s;
    marks.saveToStream(s);
    // Writing leaves the position at the end, so loading needs it set back first.
    s.setPosition(0);
    TKTimelineMarks model;
    ASSERT_TRUE(test::isOk(model.loadFromStream(s)));
    ASSERT_EQ(model.getCount(), 2);
    const TKTimelineMark* m = model.getMark(0);
    EXPECT_EQ(m->id(), 2);
    EXPECT_DOUBLE_EQ(m->position(), 5.6);
    ASSERT_TRUE(m->hasRecordedAction());
    EXPECT_EQ(m->recordedAction()->x, 12);
    EXPECT_EQ(m->recordedAction()->role, 43);
    // The name had 300 characters; at most 255 survive the round trip.
    EXPECT_EQ(m->recordedAction()->controlName.size(), 255u);
    EXPECT_EQ(model.getMark(1)->name(), "Drag and drop");
    EXPECT_FALSE(model.getMark(1)->hasRecordedAction());
    // Bytes left over would mean that the writer and the scene's model disagree about the layout.
    EXPECT_EQ(s.remaining(), 0);
}

} // namespace
} // namespace sc
