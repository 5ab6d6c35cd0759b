// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed projects of the project-open fuzz target into the test
// data folder: run once by hand with
// --gtest_also_run_disabled_tests --gtest_filter=ProjectOpenSeeds.*
#include "common/bitmap.h"
#include "common/frame_store.h"
#include "common/pack_files.h"
#include "common/rich_text.h"
#include "model/cursor_path.h"
#include "model/project.h"
#include "model/timeline_marks.h"
#include "objects/balloon.h"
#include "objects/object_kinds.h"
#include "objects_test_support.h"
#include "status_assert.h"
#include "test_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace sc;
namespace fs = std::filesystem;

namespace {

// Two small recorded scenes with a cursor motion, a mark and a balloon.
void fillProject(TKProject& p) {
    ASSERT_TRUE(p.setSize(320, 240));
    p.rename("Seed");
    for (int n = 0; n < 2; ++n) {
        TKSlide* scene = p.addScene();
        QImage picture = newBitmap(48, 32);
        // Adds the scene's index to the blue byte, so the two scenes start with different
        // pictures: 0xFF406080 and 0xFF406081.
        picture.fill(0xFF406080u + uint32_t(n));
        (void)scene->frames().addFrame(picture, TKFrameRecord::kFormatRaw, 1.0);
        // The second frame differs from the first only by a white block of 12 by 8 pixels at (8,
        // 4).
        for (int y = 4; y < 12; ++y)
            for (int x = 8; x < 20; ++x)
                picture.setPixel(x, y, 0xFFFFFFFFu);
        (void)scene->frames().addFrame(
            picture, n == 0 ? TKFrameRecord::kFormatRaw : TKFrameRecord::kFormatPalette, 11.0);
        // 40 leaves room for all that is timed in the scene: the second frame at 11, the mark at
        // 12 and the last cursor point at 14.
        scene->frames().setLength(40);

        QImage pointer = newBitmap(4, 6);
        pointer.fill(0xFF000000u);
        TKCursorGroup* group = scene->cursors().addGroup();
        group->addPointWithBitmap(3, 4, pointer, 0, 0, 1.0f, 2.0);
        group->addPointWithBitmap(30, 20, pointer, 0, 0, 1.0f, 14.0);
        group->setClickKind(1);
        scene->marks().addMark("Mark", 12.0);

        auto* balloon = dynamic_cast<TKBalloon*>(p.createObject(0, 40, 30, scene, 60));
        ASSERT_TRUE(balloon);
        balloon->setText(
            buildRTFFromText("Seed", "Verdana", 12, kRtfStyleBold, kRtfAlignCenter, clBlack));
    }
}

} // namespace

TEST(ProjectOpenSeeds, DISABLED_Write) {
    test::ensureGuiApplication();
    registerObjectKinds();
    test::TempDir dir;
    const fs::path seeds = test::dataDir() / "fuzz" / "project_open";
    fs::create_directories(seeds);

    fs::create_directories(dir / "work");
    TKProject p{test::testContext()};
    p.setWorkFolder((dir / "work").string());
    // The project goes straight into the seeds folder, because current.psc is read back from there
    // below; only the working files stay in the temporary folder.
    p.setFolder(seeds.string());
    p.setFileName("current.psc");
    fillProject(p);
    ASSERT_TRUE(sc::test::isOk(p.saveToFile()));

    // The same files in the older pack form: no length, no thumbnail.
    const std::vector<uint8_t> current = test::readFile(seeds / "current.psc");
    // The head to drop is 57435 bytes: the 19 characters of the magic, 8 for the length and 138 *
    // 104 * 4 = 57408 for the thumbnail.
    const size_t records = 19 + 8 + 138 * 104 * 4;
    // Keeps the unsigned subtraction below from wrapping round and makes sure that something
    // follows the head.
    ASSERT_GT(current.size(), records);
    const std::string magic = "MORVEK SHOW CRAFTER";
    // Room for the magic and for what followed the dropped head, which is copied right behind the
    // magic.
    std::vector<uint8_t> older(current.size() - records + magic.size());
    std::copy(magic.begin(), magic.end(), older.begin());
    std::copy(current.begin() + long(records), current.end(), older.begin() + long(magic.size()));
    test::writeFile(seeds / "older.psc", older);

    // And as the cabinet of an old program version.
    TPackFiles pack;
    // The cabinet is packed from the unpacked files. The command changes into their folder first,
    // so that the shell expands * to bare file names without a path.
    ASSERT_TRUE(pack.unpack(seeds / "current.psc", dir / "files"));
    const std::string command = "cd '" + (dir / "files").string() + "' && gcab -c -z '" +
                                (seeds / "old_cabinet.psc").string() + "' * >/dev/null";
    // With && the status is 0 only if both the folder change and gcab succeed, so a machine
    // without gcab fails here.
    ASSERT_EQ(std::system(command.c_str()), 0);
}
