// SPDX-License-Identifier: GPL-3.0-or-later
// Copies of a project taken while it is edited, written later.
#include "common/frame_store.h"
#include "common/recovery_copy.h"
#include "model/project.h"
#include "project_test_support.h"
#include "status_assert.h"
#include "test_context.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::makeProject;
using test::MemorySecretStore;
using test::TempDir;

// Every file of a folder with its size and content.
std::map<std::string, std::vector<uint8_t>> contents(const fs::path& folder) {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file())
            out[e.path().filename().string()] = test::readFile(e.path());
    return out;
}

QImage frameOf(const TKSlide& slide, int index) {
    QImage picture;
    EXPECT_TRUE(const_cast<TKSlide&>(slide).frames().getFrame(picture, index));
    return picture;
}

TEST(ProjectCopy, HoldsTheProjectOfItsMomentWhileEditingGoesOn) {
    TempDir dir;
    MemorySecretStore secrets;
    const fs::path work = dir / "instance" / "1";
    auto p = makeProject(work, dir / "movie.psc");
    p->setSecretStore(&secrets);
    p->rename("saved");
    for (int i = 0; i < 3; ++i)
        test::fillScene(*p->addScene(), 3 + i * 5, 3, 160, 120);
    p->settings().ftp.password = "kept in the store";
    ASSERT_TRUE(test::isOk(p->saveToFile()));

    // Edits since the save: a frame replaced (its old block stays dead in
    // the data file), a new name, a password typed but never stored.
    TKSlide& first = *p->slides().getItem(0);
    const QImage copied = test::testFrame(160, 120, 99);
    ASSERT_TRUE(first.frames().replaceFrame(copied, 1));
    p->rename("copied");
    p->settings().emailInfo.smtp.password = "typed since";
    p->setModified(true);

    const auto before = contents(work);
    TRecoveryCopy copy(dir / "instance" / ".copy-1");
    fs::create_directories(dir / "instance" / ".copy-1");
    ASSERT_TRUE(test::isOk(p->takeRecoveryCopy(copy)));
    EXPECT_EQ(contents(work), before) << "taking a copy changes nothing in the working folder";

    // The editing goes on before the copy is written: another frame, a
    // save that compacts the data file by putting a new one in its place.
    ASSERT_TRUE(first.frames().replaceFrame(test::testFrame(160, 120, 7), 1));
    p->rename("after the copy");
    ASSERT_TRUE(test::isOk(p->saveToFile()));

    ASSERT_TRUE(test::isOk(copy.write(dir / "copy.psc", {})));
    auto q = makeProject(dir / "opened", dir / "copy.psc");
    q->setSecretStore(&secrets);
    ASSERT_TRUE(test::isOk(q->loadFromFile()));
    EXPECT_EQ(q->name(), "copied");
    ASSERT_EQ(q->slides().count(), 3);
    EXPECT_EQ(frameOf(*q->slides().getItem(0), 1).convertToFormat(QImage::Format_ARGB32),
              copied.convertToFormat(QImage::Format_ARGB32));
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(frameOf(*q->slides().getItem(i), 2), frameOf(*p->slides().getItem(i), 2));
    EXPECT_EQ(q->slides().getItem(2)->marks().getCount(), 1);
    EXPECT_EQ(q->settings().ftp.password, "kept in the store");
    EXPECT_EQ(q->settings().emailInfo.smtp.password, "") << "a password is never stored in clear";
    for (const auto& [name, bytes] : contents(dir / "opened"))
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("typed since"), std::string::npos)
            << name;

    // The frozen files go with the copy, the working files stay.
    copy = TRecoveryCopy();
    EXPECT_FALSE(fs::exists(dir / "instance" / ".copy-1"));
    EXPECT_TRUE(fs::exists(work / "1.sc60"));
}

TEST(ProjectCopy, ChangesAreCountedSoACopyKnowsWhetherItIsCurrent) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    const uint64_t start = p->changeCount();
    p->setModified(true);
    p->setModified(true);
    EXPECT_EQ(p->changeCount(), start + 2) << "every change counts, not only the first";
    p->setModified(false);
    EXPECT_EQ(p->changeCount(), start + 2);
}

TEST(ProjectCopy, AProjectWithoutAWorkingFolderGivesNoCopy) {
    TKProject p{test::testContext()};
    TRecoveryCopy copy;
    const Status taken = p.takeRecoveryCopy(copy);
    EXPECT_FALSE(taken);
    EXPECT_EQ(taken.message(), "the project has no working folder");
}

} // namespace
} // namespace sc
