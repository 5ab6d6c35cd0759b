// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common_ui/qt_app.h"
#include "platform/sibling_program.h"
#include "publishing/ui/share_form.h"
#include "publishing_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Clicks the upload button of the share form and checks that the file's path arrives unchanged,
// though its name holds spaces, quotes and a semicolon. It also checks the name and size shown and
// which buttons are hidden.
TEST(ShareForm, HandsTheWholePathToTheUploader) {
    test::application();
    test::TempDir dir;
    const fs::path file = dir / "my \"best\" movie; rm -rf.mp4";
    test::writeText(file, std::string(2048, 'x'));
    TShareForm form(file);
    EXPECT_EQ(form.fileNameLabel()->text(), QStringLiteral("my \"best\" movie; rm -rf.mp4"));
    EXPECT_EQ(form.fileSizeLabel()->text(), QStringLiteral("2 Kb"));
    std::vector<fs::path> handed;
    // Set before the click, this callback records the path instead of starting a program.
    form.handOff = [&](const fs::path& f, std::string*) {
        handed.push_back(f);
        return true;
    };
    // click() works on a hidden button as well, so the uploader need not be installed.
    form.youTubeButton()->click();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], file);
    // The cloud services have no program here.
    for (int tag = 1; tag <= 3; ++tag)
        EXPECT_TRUE(form.cloudButton(tag)->isHidden()) << tag;
    // The uploader's button shows only when the uploader is installed.
    EXPECT_EQ(form.youTubeButton()->isHidden(), !siblingProgramExists(kUploaderProgram));
}

} // namespace
} // namespace sc
