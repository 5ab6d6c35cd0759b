// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/action_labels.h"

#include "flash/movie.h"
#include "model/click_action.h"
#include "model/timeline_marks.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// The same action given by an object event, a scene's end and a mark. The
// action has scene number 3, option 2 and value 5; the mark has the text as
// its first parameter and "2" as its second. No scene exists, so Go To
// Scene lands on index 0, frame 1.
struct LabelCase {
    uint8_t code;
    const char* text;
    const char* object; // p1 "/" p2
    const char* end;
    const char* mark;
};

const LabelCase kCases[] = {
    {TKClickAction::kNone, "", "/", "", "ma|0$p$$p$$sc$"},
    {TKClickAction::kContinue, "", "40/", "ea|1$p$$p$$sc$", "ma|1$p$$p$$sc$"},
    {TKClickAction::kGoToScene, "10001", "0/1", "ea|2$p$0$p$1$sc$", "ma|2$p$0$p$1$sc$"},
    {TKClickAction::kGoToMovie, "next.swf", "next.swf/", "ea|3$p$next.swf$p$$sc$",
     "ma|3$p$next.swf$p$$sc$"},
    // The window comes from the option, and from a mark's second text.
    {TKClickAction::kGoToUrl, "http://x.org", "http://x.org/_parent",
     "ea|4$p$http://x.org$p$_parent$sc$", "ma|4$p$http://x.org$p$_parent$sc$"},
    // Send E-Mail gives its address; a scene end gives no block for it.
    {TKClickAction::kSendEmail, "a@b.org", "a@b.org/", "", "ma|5$p$a@b.org$p$$sc$"},
    {TKClickAction::kCloseMovie, "", "/", "ea|6$p$$p$$sc$", "ma|6$p$$p$$sc$"},
    // Run EXE's second field: the object's option, the end action's value,
    // the mark's second text.
    {TKClickAction::kRunExe, "tool.exe", "tool.exe/2", "ea|7$p$tool.exe$p$5$sc$",
     "ma|7$p$tool.exe$p$2$sc$"},
    {TKClickAction::kJavaScript, "f(1,2)", "$e$f(1%2C2)/", "ea|8$p$$e$f(1%2C2)$p$$sc$",
     "ma|8$p$$e$f(1%2C2)$p$$sc$"},
};

} // namespace

TEST(ActionLabels, EachCallerWritesTheActionItsWay) {
    for (const LabelCase& c : kCases) {
        SCOPED_TRACE(int(c.code));
        TKMovie movie;
        const TKClickAction action{c.code, 3, c.text, 2, 5};
        const TKActionLabelFields f = objectActionFields(action, "40", {}, movie);
        EXPECT_EQ(f.p1 + "/" + f.p2, c.object);
        EXPECT_EQ(endActionBlock(action, {}, movie), c.end);
        TKTimelineMark mark;
        mark.setAction(c.code);
        mark.setParams(c.text, "2");
        EXPECT_EQ(markActionBlock(mark, 7, {}, movie), c.mark);
        EXPECT_TRUE(movie.errors().empty());
    }
}

TEST(ActionLabels, MarkGoToSceneTextsAreRepairedInTheMark) {
    TKMovie movie;
    TKTimelineMark mark;
    mark.setAction(TKTimelineMark::kGoToScene);
    mark.setParams("scene", "end");
    EXPECT_EQ(markActionBlock(mark, 7, {}, movie), "ma|2$p$0$p$1$sc$");
    EXPECT_EQ(mark.param1(), "7");
    EXPECT_EQ(mark.param2(), "10000");
}

TEST(ActionLabels, AnUnsafeAddressIsLeftOutAndReported) {
    for (uint8_t code : {TKClickAction::kGoToUrl, TKClickAction::kGoToMovie}) {
        TKMovie movie;
        const TKClickAction action{code, 0, "javascript:alert(1)", 0, 0};
        EXPECT_EQ(objectActionFields(action, "", {}, movie).p1, "");
        EXPECT_EQ(endActionBlock(action, {}, movie).substr(0, 8),
                  "ea|" + std::to_string(code) + "$p$$");
        EXPECT_EQ(movie.errors().size(), 2u);
    }
}
