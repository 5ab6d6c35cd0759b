// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/text_templates.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

// Exercises the template reader with small INI files written into a temporary folder, loaded by
// bare name through setTemplateName and read back as group names, item counts and finished
// sentences. The first test calls the pattern function alone, without any file, and the last reads
// the English template of the depot folder instead of a made one. Each test builds its own reader,
// so no loaded groups pass from one test to another.
void writeText(const std::filesystem::path& file, const std::string& text) {
    test::writeFile(file, std::vector<uint8_t>(text.begin(), text.end()));
}

// The text starts as "stale" so that a call which leaves its output untouched shows up. The
// expectations of "" for missing actions and bad indexes hold only if formatText clears the string
// itself.
std::string textOf(const TTextTemplate& templates, int group, const std::string& action,
                   const std::string& control) {
    std::string text = "stale";
    templates.formatText(group, action, text, control);
    return text;
}

// The comment and the key ahead of the first section must add neither a group nor an item. One
// section has CRLF line ends and a trailing blank, one is empty, and one holds the same key in two
// spellings beside a quoted value.
const char* const kSample = "; comment line\n"
                            "stray=before any section\n"
                            "[Title Bar]\r\n"
                            "Default = Click the title of %s. \r\n"
                            "[Menu Bar]\n"
                            "[Scroll Bar]\n"
                            "Default=\"  Scroll %s  \"\n"
                            "Drag=Drag %s\n"
                            "default=lower-case key\n"
                            "[Grip]\n"
                            "Default=%s%n and 100%%\n";

} // namespace

TEST(TextTemplates, PatternsTakeOnlyTheControlName) {
    struct Case {
        const char* pattern;
        const char* value;
        const char* expected;
    };
    // A doubled percent sign shrinks to one, %s and %S both take the name, and other letters after
    // a percent sign stay as written. The inserted value is not scanned again, so a control named
    // "%s%n%%" comes out unchanged.
    const Case cases[] = {
        {"Click the %s button.", "OK", "Click the OK button."},
        {"%s%n", "OK", "OK%n"},
        {"%d %x %p %n %s", "a", "%d %x %p %n a"},
        {"100%% of %s", "x", "100% of x"},
        {"%s and %S", "A", "A and A"},
        {"no name", "x", "no name"},
        {"ends with %", "x", "ends with %"},
        {"Click %s", "%s%n%%", "Click %s%n%%"},
        {"", "x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(applyTextPattern(c.pattern, c.value), c.expected) << c.pattern;
}

TEST(TextTemplates, ReadsSectionsInOrderAndFormats) {
    test::TempDir dir;
    writeText(dir / "sample.ini", kSample);
    TTextTemplate templates(dir.path().string());
    templates.setTemplateName("sample");
    EXPECT_EQ(templates.templateName(), "sample");
    // This stops the test on a wrong count, because the lookups below address groups 0 to 3 by
    // index.
    ASSERT_EQ(templates.groupCount(), 4);
    const char* names[] = {"Title Bar", "Menu Bar", "Scroll Bar", "Grip"};
    // Scroll Bar counts three items: Default, Drag and default, since the two spellings are
    // separate entries.
    const int counts[] = {1, 0, 3, 1};
    for (int i = 0; i < 4; ++i) {
        std::string name;
        templates.getGroupName(i, name);
        EXPECT_EQ(name, names[i]);
        EXPECT_EQ(templates.getItemCount(i), counts[i]) << i;
    }

    // Blanks around keys and values trimmed, a tab in the name is a space
    // and one trailing NUL goes.
    EXPECT_EQ(textOf(templates, 0, "Default", std::string("My\tApp\0", 7)),
              "Click the title of My App.");
    // Quotes enclosing a value are removed, the blanks inside them kept.
    EXPECT_EQ(textOf(templates, 2, "Default", "bar"), "  Scroll bar  ");
    EXPECT_EQ(textOf(templates, 2, "Drag", "bar"), "Drag bar");
    // Action names match exactly; the lower-case key reads the value of its
    // first spelling, as the profile functions do.
    EXPECT_EQ(textOf(templates, 2, "DEFAULT", "bar"), "");
    EXPECT_EQ(textOf(templates, 2, "default", "bar"), "  Scroll bar  ");
    // Pattern text is never read as a format.
    EXPECT_EQ(textOf(templates, 3, "Default", "Grip"), "Grip%n and 100%");
    // Groups without actions, missing actions and indexes out of range.
    EXPECT_EQ(textOf(templates, 1, "Default", "x"), "");
    EXPECT_EQ(textOf(templates, 0, "Missing", "x"), "");
    // Valid indexes run from 0 to 3, so -1 and 4 are the nearest ones outside.
    EXPECT_EQ(textOf(templates, -1, "Default", "x"), "");
    EXPECT_EQ(textOf(templates, 4, "Default", "x"), "");
    EXPECT_EQ(templates.getItemCount(-1), 0);
    EXPECT_EQ(templates.getItemCount(4), 0);
    std::string name = "stale";
    templates.getGroupName(9, name);
    EXPECT_EQ(name, "");
}

TEST(TextTemplates, LoadsOnlyWhenTheNameChanges) {
    test::TempDir dir;
    writeText(dir / "one.ini", "[A]\nDefault=first %s\n");
    writeText(dir / "two.ini", "[B]\n[C]\nDefault=second %s\n");
    TTextTemplate templates(dir.path().string());
    templates.setTemplateName("one");
    // The file changes on disk after it was loaded. Setting the same name again must not read it
    // anew, so the text stays "first x" and not "changed x".
    writeText(dir / "one.ini", "[A]\nDefault=changed %s\n");
    templates.setTemplateName("one");
    EXPECT_EQ(textOf(templates, 0, "Default", "x"), "first x");
    templates.setTemplateName("two");
    // The new groups replace the old one: two, not three.
    EXPECT_EQ(templates.groupCount(), 2);
    EXPECT_EQ(textOf(templates, 1, "Default", "x"), "second x");
    templates.clear();
    EXPECT_EQ(templates.groupCount(), 0);
}

TEST(TextTemplates, MissingOrUnsafeNamesGiveNoGroups) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    // This file lies one folder above the reader's own, so "../outside" would lead to a real
    // template. Zero groups then shows that the name was refused, not that the file was absent.
    writeText(dir / "outside.ini", "[A]\nDefault=%s\n");
    TTextTemplate templates((dir / "sub").string());
    for (const char* name : {"missing", "../outside", "", "a b", "x.ini"}) {
        templates.setTemplateName(name);
        EXPECT_EQ(templates.groupCount(), 0) << name;
        EXPECT_EQ(textOf(templates, 0, "Default", "x"), "") << name;
    }
    EXPECT_TRUE(isValidTemplateName("english"));
    EXPECT_TRUE(isValidTemplateName("pt-BR_2"));
}

TEST(TextTemplates, ReadsEightBitFiles) {
    test::TempDir dir;
    // "Cliquez sur le bouton « %s »." in Windows-1252.
    writeText(dir / "french.ini", "[Push Button]\nDefault=Cliquez sur le bouton \xAB %s \xBB.\n");
    TTextTemplate templates(dir.path().string());
    templates.setTemplateName("french");
    // The file holds each quotation mark as a single byte, and the expected text names them as
    // Unicode characters, so the reader has to convert what it loads.
    EXPECT_EQ(textOf(templates, 0, "Default", "OK"), "Cliquez sur le bouton \u00AB OK \u00BB.");
}

TEST(TextTemplates, ShippedEnglishTemplateCoversEveryRole) {
    const auto folder = test::dataDir() / ".." / ".." / "depot" / "text-templates";
    TTextTemplate templates(folder.string());
    templates.setTemplateName("english");
    ASSERT_EQ(templates.groupCount(), 62);
    struct Case {
        int role;
        const char* group;
        const char* text;
    };
    const Case cases[] = {
        {1, "Title Bar", "Click the title bar of the Editor window."},
        {12, "Menu Item", "Select the Editor menu item."},
        {30, "Link", "Click the Editor link."},
        {43, "Push Button", "Click the Editor button."},
        {62, "Split Button", "Click the Editor button."},
        {9, "Window", ""},
    };
    // Roles count from 1 and groups from 0, so role 62 reads group 61, the last one. The Window
    // group exists but gives no text for Default.
    for (const Case& c : cases) {
        std::string name;
        templates.getGroupName(c.role - 1, name);
        EXPECT_EQ(name, c.group);
        EXPECT_EQ(textOf(templates, c.role - 1, "Default", "Editor"), c.text) << c.group;
    }
}
