// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/label_text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace sc;

namespace {

// Splits a text at every `separator`, searching from the left as the movie's
// code does.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    // A text with n separators gives n + 1 parts, and empty parts are kept. The separator must not
    // be empty, because the search would then find it at the same place forever.
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos;
         from = at + separator.size())
        out.push_back(text.substr(from, at - from));
    // The rest after the last separator is pushed even when it is empty, so a label that ends in
    // "$sc$" yields one extra empty block.
    out.push_back(text.substr(from));
    return out;
}

// Texts an author may type, each a hazard for the label grammar.
const std::vector<std::string> kNastyTexts = {
    "",
    "plain",
    "a$sc$b",
    "a$p$b",
    "a|b,c",
    "ends in $p",
    "ends in $sc",
    "$p$ first",
    "$e$ starts like an escaped text",
    "100% and %24 and %7c stay",
    "$$p$$sc$$||,,",
    "caf\xc3\xa9 $sc$ \xe2\x82\xac|",
    "javascript:alert('x$sc$y$p$z|w,v')",
};

} // namespace

// Pieces such as "p$" or "$s$c" form no whole separator, and a percent sign means nothing without
// the "$e$" prefix, so "%7C" has to come back as these three characters.
TEST(LabelText, TextsThatCannotDisturbTheGrammarKeepTheirBytes) {
    for (const char* text : {"", "Show Crafter", "http://example.com/a?b=1&c=2", "$5 or 10%", "a$b",
                             "p$", "$s$c", "%7C", "caf\xc3\xa9", "line\nbreak"}) {
        EXPECT_FALSE(labelTextNeedsEscape(text)) << text;
        EXPECT_EQ(encodeLabelText(text), text);
        EXPECT_EQ(decodeLabelText(text), text);
    }
}

TEST(LabelText, EscapedTextsHoldNoSeparator) {
    struct Case {
        const char* text;
        const char* label;
    };
    // "ends in $p" holds no separator itself, but followed by "$p$" it reads "$p$p$", and a search
    // from the left would cut one dollar sign too early. Once a text is escaped its percent signs
    // are too, hence "%25" in the fifth case.
    const Case cases[] = {
        {"a$sc$b", "$e$a%24sc%24b"},
        {"a$p$b", "$e$a%24p%24b"},
        {"x|y", "$e$x%7Cy"},
        {"1,2", "$e$1%2C2"},
        {"50% off, now", "$e$50%25 off%2C now"},
        {"ends in $p", "$e$ends in %24p"},
        {"ends in $sc", "$e$ends in %24sc"},
        {"$e$", "$e$%24e%24"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(labelTextNeedsEscape(c.text)) << c.text;
        EXPECT_EQ(encodeLabelText(c.text), c.label);
        EXPECT_EQ(decodeLabelText(c.label), c.text);
    }
}

TEST(LabelText, FieldsOfABlockComeBackIntactAfterSplitting) {
    // Every pair of texts in a block "ma|" A "$p$" B "$p$" "$sc$", followed by
    // a second block, as the movie's code splits it.
    for (const std::string& a : kNastyTexts) {
        for (const std::string& b : kNastyTexts) {
            // The second block has empty fields and ends in "$sc$", so three blocks are expected,
            // the last one empty. Dropping three characters below removes the "ma|" prefix.
            const std::string label = "ma|4$p$" + encodeLabelText(a) + "$p$" + encodeLabelText(b) +
                                      "$sc$" + "ea|1$p$$p$$sc$";
            const std::vector<std::string> blocks = split(label, "$sc$");
            ASSERT_EQ(blocks.size(), 3u) << label;
            EXPECT_EQ(blocks[1], "ea|1$p$$p$");
            const std::vector<std::string> fields = split(blocks[0].substr(3), "$p$");
            ASSERT_EQ(fields.size(), 3u) << label;
            EXPECT_EQ(fields[0], "4");
            EXPECT_EQ(decodeLabelText(fields[1]), a) << label;
            EXPECT_EQ(decodeLabelText(fields[2]), b) << label;
        }
    }
}

TEST(LabelText, CommaFieldsComeBackIntact) {
    for (const std::string& a : kNastyTexts) {
        // The same text stands on both sides of a plain field, so a comma leaking from either copy
        // would change the count of three.
        const std::string label = "dl|" + encodeLabelText(a) + ",1," + encodeLabelText(a) + "$sc$";
        const std::vector<std::string> fields = split(split(label, "$sc$")[0].substr(3), ",");
        ASSERT_EQ(fields.size(), 3u) << label;
        EXPECT_EQ(decodeLabelText(fields[0]), a);
        EXPECT_EQ(fields[1], "1");
        EXPECT_EQ(decodeLabelText(fields[2]), a);
    }
}

TEST(LabelText, DecodingLeavesUnknownAndCutEscapesAlone) {
    // Lower-case hex digits decode as well. "%ZZ" is not hex and "%2" lacks a digit, so both stay
    // as typed.
    EXPECT_EQ(decodeLabelText("$e$%7c%2c%ZZ%2"), "|,%ZZ%2");
    EXPECT_EQ(decodeLabelText("$e$"), "");
    // The prefix needs its closing dollar sign; without it the text is plain.
    EXPECT_EQ(decodeLabelText("$e"), "$e");
}
