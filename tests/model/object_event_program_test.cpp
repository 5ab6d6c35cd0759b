// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/movie.h"
#include "model/action_labels.h"
#include "model/click_action.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// An object event starts only a program beside the movie, whatever folder
// the project file names; addresses other than http, https, mailto and
// relative ones never reach the movie.
TEST(ObjectEventLabel, ProgramsLoseTheirFolderAndUnsafeAddressesAreDropped) {
    struct Case {
        uint8_t code;
        const char* text;
        const char* p1;
    };
    const Case cases[] = {
        {TKClickAction::kRunExe, "C:\\Tools\\run.exe", "run.exe"},
        {TKClickAction::kRunExe, "../../bin/sh", "sh"},
        {TKClickAction::kRunExe, "run.exe", "run.exe"},
        {TKClickAction::kGoToUrl, "javascript:alert(1)", ""},
        {TKClickAction::kGoToUrl, "file:///etc/passwd", ""},
        {TKClickAction::kGoToUrl, "https://a.example/x", "https://a.example/x"},
        {TKClickAction::kGoToUrl, "mailto:a@b.example", "mailto:a@b.example"},
        {TKClickAction::kGoToUrl, "page2.html", "page2.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TKMovie movie;
        TKClickAction action;
        action.code = c.code;
        action.text = c.text;
        action.option = 1;
        const TKActionLabelFields f = objectActionFields(action, "", {}, movie);
        EXPECT_EQ(f.p1, c.p1);
        EXPECT_EQ(movie.errors().empty(),
                  std::string(c.p1) != "" || c.code == TKClickAction::kRunExe);
    }
}

} // namespace
