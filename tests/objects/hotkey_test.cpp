// SPDX-License-Identifier: GPL-3.0-or-later
// The hotkey: its caps from the shortcut, its size from the style's key
// picture, the style list, and its record.
#include "objects/hotkey.h"

#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/typed_stream.h"
#include "objects_test_support.h"
#include "settings_guard.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

using Caps = std::vector<std::string>;

// Turns shortcut codes into cap labels, text and Qt keys and back, then builds hotkey objects on a
// fixture slide and checks their size and stored bytes. The fixture writes small key pictures into
// a temporary folder, points the shared hotkeys folder at it and sets the default style and size,
// all before a test constructs its object. Expected sizes are worked out from font metrics at run
// time, so they follow the font that is installed. Both guards put the shared settings back
// afterwards.
TEST(HotkeyCaps, ModifiersComeFirstAndAKeyWithoutANameShowsNone) {
    const std::pair<uint16_t, Caps> cases[] = {
        {kHotkeyCtrl | 'S', {"Ctrl", "S"}},
        {kHotkeyCtrl | kHotkeyShift | 0x70, {"Ctrl", "Shift", "F1"}},
        {kHotkeyAlt | kHotkeyShift | 0x2E, {"Shift", "Alt", "Del"}},
        {kHotkeyCtrl | 0x65, {"Ctrl", "Num5"}},
        {kHotkeyCtrl | 0x14, {"Ctrl", "CapsLock"}},
        {kHotkeyCtrl | 0xFF, {"Ctrl", "None"}},
        {0, {"None"}},
    };
    for (const auto& [shortcut, caps] : cases)
        EXPECT_EQ(shortcutCaps(shortcut), caps) << std::hex << shortcut;
    // The text puts Shift before Ctrl, while the caps of the same value above start with Ctrl.
    EXPECT_EQ(shortcutText(kHotkeyCtrl | kHotkeyShift | 0x70), "Shift+Ctrl+F1");
    for (const int key : {int(Qt::Key_A), int(Qt::Key_F12), int(Qt::Key_Delete), int(Qt::Key_9)})
        EXPECT_EQ(qtKeyOfVirtualKey(virtualKeyOfQtKey(key)), key);
}

// Sets the hotkeys folder for one scope.
class HotkeysFolderGuard {
public:
    // The old value is copied in the initialiser, before the body overwrites it; the destructor
    // puts it back even when an ASSERT leaves the test early.
    explicit HotkeysFolderGuard(const fs::path& folder) : m_saved(ucommon().hotkeysFolder) {
        ucommon().hotkeysFolder = folder.string() + "/";
    }
    ~HotkeysFolderGuard() { ucommon().hotkeysFolder = m_saved; }

private:
    std::string m_saved;
};

struct HotkeyTest : test::SceneFixture {
    test::ProgramSettingsGuard settings;
    fs::path folder;
    // A pointer, because the folder is known only in SetUp. Declared last, it is destroyed first.
    std::unique_ptr<HotkeysFolderGuard> hotkeys;

    void SetUp() override {
        test::SceneFixture::SetUp();
        folder = dir / "Hotkeys";
        // A 40 x 30 key with text margins 6, 4, 6, 4 and a 10 x 10 plus;
        // "Flat" has no plus, "Wide-plus" and "Wide-focus" are no styles.
        test::savePng(test::handSkin(40, 30, 0xFFE0E0E0u, 6, 4, 6, 4), folder / "Classic.png");
        test::savePng(newBitmap(10, 10), folder / "Classic-plus.png");
        test::savePng(test::handSkin(40, 30, 0xFFFFFFFFu, 6, 4, 6, 4), folder / "Flat.png");
        test::savePng(newBitmap(8, 8), folder / "Wide-plus.png");
        test::savePng(newBitmap(8, 8), folder / "Wide-focus.png");
        hotkeys = std::make_unique<HotkeysFolderGuard>(folder);
        programSettings().setHotkeyStyle("Classic");
        programSettings().setHotkeySize(12);
    }
    TKHotkey* newHotkey() { return TKBase::construct<TKHotkey>(*slide); }
};

TEST_F(HotkeyTest, TheStyleListLeavesOutPlusAndFocusPictures) {
    // Names come back in lower case and without the extension, although the files are Classic.png
    // and Flat.png.
    EXPECT_EQ(TKHotkey::styleNames(folder.string()), (Caps{"classic", "flat"}));
}

TEST_F(HotkeyTest, TheObjectTakesTheSizeOfItsCaps) {
    TKHotkey* h = newHotkey();
    EXPECT_EQ(h->keys(), (Caps{"Ctrl", "S"}));
    EXPECT_EQ(h->skinMargins(), (SkinMargins{6, 4, 6, 4}));
    QFont font(QStringLiteral("Tahoma"));
    // The size of 12 from SetUp in pixels: 12 x 96 / 72 = 16.
    font.setPixelSize(16);
    const QFontMetrics m(font);
    // A label 20 wide gives 32 + 22 = 54; one 10 wide gives 38 and is raised to the picture's 40.
    auto cap = [&](const QString& label) {
        return std::max(40, int(std::nearbyint(m.horizontalAdvance(label) * 1.6)) + 6 + 6 + 10);
    };
    // A font height of 19 gives 8 + 27 = 35, plus 1 is 36; a low font stops at 30 + 1.
    const int height = std::max(30, 4 + 4 + int(std::nearbyint(m.height() * 1.4))) + 1;
    // "S" is as wide as "W".
    EXPECT_EQ(h->bounds().width(),
              float(cap(QStringLiteral("Ctrl")) + 10 + cap(QStringLiteral("W")) + 1));
    EXPECT_EQ(h->bounds().height(), float(height));
    EXPECT_EQ(h->image().size(), QSize(int(h->bounds().width()), height));

    // Without its plus picture a style joins the caps with 16 pixels.
    const float before = h->bounds().width();
    h->setStyle("Flat");
    EXPECT_EQ(h->plusSkin().size(), QSize(16, 16));
    // Flat has the same key size and margins as Classic, so only the plus changes the width: 16 -
    // 10 = 6.
    EXPECT_EQ(h->bounds().width(), before + 6);
    // A style without a key picture leaves everything as it was.
    const QImage shown = h->image().copy();
    h->setStyle("Missing");
    EXPECT_EQ(h->image(), shown);
    EXPECT_EQ(h->bounds().width(), before + 6);
}

TEST_F(HotkeyTest, TheRecordRoundTripsAndADamagedOneStopsTheLoad) {
    TKHotkey* h = newHotkey();
    h->setShortcut(kHotkeyAlt | 0x71);
    h->setFontSize(20);
    h->setStyle("Flat");
    TKStream out;
    ASSERT_TRUE(h->saveToStream(out, false));
    // The shortcut 0x8071 low byte first (F2 with Alt as 0x8000), the length and letters of the
    // style, then the font size.
    const std::vector<uint8_t> own = {0x71, 0x80, 0, 0, 4, 0, 'F', 'l', 'a', 't', 20, 0, 0, 0};
    const std::vector<uint8_t>& bytes = out.bytes();
    ASSERT_GE(bytes.size(), own.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - long(own.size()), bytes.end()), own);

    out.setPosition(0);
    const TKObjectReadResult r = owner.registry.readObject(out, *slide, false);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    auto* again = dynamic_cast<TKHotkey*>(r.object);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->keys(), (Caps{"Alt", "F2"}));
    EXPECT_EQ(again->fontSize(), 20);
    EXPECT_EQ(again->style(), "Flat");
    EXPECT_EQ(again->bounds(), h->bounds());

    TKStream damaged;
    // Dropping two bytes leaves half of the four-byte font size, the last field.
    damaged.write(std::vector<uint8_t>(bytes.begin(), bytes.end() - 2));
    damaged.setPosition(0);
    const int before = slide->layers().count();
    const TKObjectReadResult bad = owner.registry.readObject(damaged, *slide, false);
    EXPECT_EQ(bad.status, TKObjectReadStatus::Failed);
    EXPECT_NE(bad.error.find("the hotkey record ends early"), std::string::npos) << bad.error;
    EXPECT_EQ(slide->layers().count(), before);
}

} // namespace
} // namespace sc
