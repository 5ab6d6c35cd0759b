// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/model_manager.h"
#include "characters/ui/slide_char_frame.h"
#include "characters_ui_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>

using namespace sc;

namespace {

// Drives the character page of a scene through its widgets and slots, then checks both the
// TKCharacter behind it and what the page displays. The fixture builds two scenes, so that the
// second has one before it to align with and the first has another to copy its settings to. Each
// test builds a TSlideCharFrame on one character, and changes go straight into that character. The
// first scene's non-default facing and x make copied values easy to tell from defaults.
class SceneCharacterPage : public test::CharacterScenes {
protected:
    // Two scenes; the first has Joey turned left at x -100.
    void SetUp() override {
        CharacterScenes::SetUp();
        first = &addScene();
        second = &addScene();
        TKCharacter& c = character(*first);
        c.setEnabled(true);
        c.setModelName("Joey");
        c.setFacing(1);
        c.setPosition(-100, c.y());
    }
    TKSlide* first = nullptr;
    TKSlide* second = nullptr;
};

} // namespace

TEST_F(SceneCharacterPage, OnlyOurModelsAreOfferedAndChoosingOneAlignsWithTheSceneBefore) {
    TKCharacter& c = character(*second);
    TSlideCharFrame page(c);
    EXPECT_EQ(page.cbStyle->currentText(), QStringLiteral("None"));
    EXPECT_EQ(page.pageControl->currentIndex(), 0);
    // The extra entry is "None" at index 0, which stands for no model; the loop below therefore
    // starts at 1.
    ASSERT_EQ(page.cbStyle->count(), int(1 + TK3DModelManager::registeredNames().size()));
    for (int i = 1; i < page.cbStyle->count(); ++i)
        EXPECT_TRUE(
            TK3DModelManager::isRegistered(page.cbStyle->itemData(i).toString().toStdString()));

    int changed = 0;
    // The handler belongs to the class, not to this page, and captures a local by reference. It is
    // cleared straight after the one change it counts, so that nothing can call it once the
    // counter is gone.
    TSlideCharFrame::onCharacterChanged() = [&](TKCharacter&) { ++changed; };
    page.cbStyle->setCurrentIndex(page.cbStyle->findText(QStringLiteral("Amy")));
    TSlideCharFrame::onCharacterChanged() = nullptr;
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(c.enabled());
    EXPECT_EQ(c.getModelName(), "Amy");
    EXPECT_EQ(page.pageControl->currentIndex(), 1);
    // Its tracks were empty: it starts where the first scene's ends.
    EXPECT_EQ(c.x(), -100);
    EXPECT_EQ(c.facing(), 1);
    EXPECT_TRUE(page.btnL45->isChecked());
    EXPECT_EQ(page.btnInitialPosition->text(), QStringLiteral("(-100,%1)").arg(c.y()));
    page.popupMenuPopup();
    EXPECT_TRUE(
        page.popupMenu->findChild<QAction*>(QStringLiteral("itAlignPrevious"))->isEnabled());
    EXPECT_TRUE(page.popupMenu->findChild<QAction*>(QStringLiteral("itRestore"))->isEnabled());
    // Restore undoes the alignment only as far as the start settings go: x returns from -100 to 0
    // and facing from 1 to 0.
    page.itRestoreClick();
    EXPECT_EQ(c.x(), 0);
    EXPECT_EQ(c.facing(), 0);
    EXPECT_TRUE(page.changed());
}

TEST_F(SceneCharacterPage, DraggingHasAVerticalDeadBand) {
    TKCharacter& c = character(*first);
    TSlideCharFrame page(c);
    const int32_t y = c.y();
    const QPoint centre(500, 400);
    // Moves are measured from the second point, the centre; the first point leaves no trace in the
    // positions below.
    page.dragBegin(QPoint(20, 30), centre);
    page.dragMove(centre + QPoint(0, -50)); // 50 up: inside the band
    EXPECT_EQ(c.y(), y);
    EXPECT_EQ(c.x(), -100);
    page.dragMove(centre + QPoint(0, 100)); // 100 down: 30 past the band
    EXPECT_EQ(c.y(), y + 30);
    // Each move counts from where the drag began, not from the previous move: 100 up less the band
    // of 70 gives y - 30, although the character stood at y + 30. Sideways there is no band, so 40
    // to the right turns -100 into -60.
    page.dragMove(centre + QPoint(40, -100));
    EXPECT_EQ(c.y(), y - 30);
    EXPECT_EQ(c.x(), -60);
    page.dragEnd();
    EXPECT_FALSE(page.dragging());
    EXPECT_EQ(page.btnInitialPosition->text(), QStringLiteral("(-60,%1)").arg(y - 30));
}

TEST_F(SceneCharacterPage, NoneKeepsTheItemsAndApplyToAllDisablesEveryScene) {
    TKCharacter& c = character(*first);
    c.eyesTrack().add()->setSamples({{1.0f, 2.0f}});
    c.headTrack().add()->setSamples({{1.0f, 2.0f, 0.0f, 0.0f}});
    TKCharacter& other = character(*second);
    other.setEnabled(true);
    TSlideCharFrame page(c);
    EXPECT_EQ(page.cbStyle->currentText(), QStringLiteral("Joey"));
    // Head items depend on the position: the warning shows.
    EXPECT_FALSE(page.imgWarning->isHidden());
    // Index 0 is "None": it disables the character but leaves its tracks filled, as the eyes count
    // shows.
    page.cbStyle->setCurrentIndex(0);
    EXPECT_FALSE(c.enabled());
    EXPECT_EQ(page.pageControl->currentIndex(), 0);
    EXPECT_EQ(c.eyesTrack().count(), 1);
    page.ckApplyToAll->setChecked(true);
    ASSERT_TRUE(page.applyToAllChecked());
    ASSERT_TRUE(page.applyToAllScenes());
    EXPECT_FALSE(other.enabled());
    // And a model copies the start settings to every scene.
    page.cbStyle->setCurrentIndex(page.cbStyle->findText(QStringLiteral("Joey")));
    // The height is set on the character behind the page's back, so applying to every scene has to
    // read the character's present values.
    c.setHeight(500);
    ASSERT_TRUE(page.applyToAllScenes());
    EXPECT_TRUE(other.enabled());
    EXPECT_EQ(other.height(), 500);
    EXPECT_EQ(other.x(), -100);
    EXPECT_EQ(other.facing(), 1);
}
