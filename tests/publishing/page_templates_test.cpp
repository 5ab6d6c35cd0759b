// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/page_templates.h"

#include "../common_ui/qt_app.h"
#include "common/ui/message_box.h"
#include "isolated_settings.h"
#include "publishing/html_pages.h"
#include "publishing/ui/export_form.h"
#include "publishing/ui/html_form.h"
#include "publishing_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// The user's data folder of one test.
struct UserFolder {
    test::TempDir dir;
    // Members are initialised before the constructor body runs, so this holds the old folder
    // before it is replaced. The setting is shared by the whole program, so leaving it changed
    // would lead later tests into a deleted folder.
    std::string saved = ucommon().appDataFolder;
    UserFolder() { ucommon().appDataFolder = dir.path().string() + "/"; }
    ~UserFolder() { ucommon().appDataFolder = saved; }
};

// Answers the next message box of the program with `result`.
void answerNextBox(int result, QString* text = nullptr) {
    // The box opens inside a call that does not return until it is answered, so this must be
    // called before that call. The timer is on the heap because it has to outlive this function,
    // and it polls until a box is there.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, result, text] {
        if (TMessageBoxEx* box = TMessageBoxEx::current()) {
            // Stopped before the button is pressed, so that no further tick can answer a second
            // box. Deletion is deferred because the timer is still running its own slot.
            timer->stop();
            timer->deleteLater();
            // Read before the press, which closes the box.
            if (text)
                *text = box->textLabel()->text();
            box->pressButton(box->buttonWithResult(result));
        }
    });
    timer->start();
}

TEST(PageTemplates, TheProjectsTextThenTheUsersThenTheShippedOne) {
    test::application();
    UserFolder user;
    test::SampleProject sample;
    const TKProject& project = *sample.project;
    const TKTemplateFolder kind = pageTemplateKind(project);
    const auto shippedFile = project.templateFile(kind);
    ASSERT_TRUE(shippedFile);
    const std::string shipped = test::readText(*shippedFile);
    EXPECT_EQ(readPageTemplate(project).value_or(""), shipped);

    // "Set as default" goes below the user's data folder, never into the
    // program's.
    ASSERT_TRUE(setUserPageTemplate(project, kind, "<html>mine %MOVIE%</html>"));
    // Searching backwards from position 0 can match only at the start, so 0 means that the path
    // begins with the user's folder.
    EXPECT_EQ(userPageTemplate(project, kind).string().rfind(user.dir.path().string(), 0), 0u);
    EXPECT_EQ(test::readText(*shippedFile), shipped);
    EXPECT_EQ(readPageTemplate(project).value_or(""), "<html>mine %MOVIE%</html>");

    // The project's own text wins; set back to the default (even with other
    // line ends) the project's copy goes.
    ASSERT_TRUE(setOwnPageTemplate(project, kind, "<html>this project</html>"));
    EXPECT_TRUE(fs::exists(ownPageTemplate(project, kind)));
    EXPECT_EQ(readPageTemplate(project).value_or(""), "<html>this project</html>");
    ASSERT_TRUE(setUserPageTemplate(project, kind, "<html>\r\nmine\r\n</html>"));
    // The file written for "this project" is still there at this point, so the check below sees it
    // being removed, not merely a write that was skipped.
    ASSERT_TRUE(setOwnPageTemplate(project, kind, "<html>\nmine\n</html>"));
    EXPECT_FALSE(fs::exists(ownPageTemplate(project, kind)));
}

TEST(HtmlForm, RestoresAndSetsTheDefault) {
    test::application();
    // Plays the part of the saved default: the form reads it through the first callback, and
    // replaces it through the second, which also counts the writes.
    std::string stored = "<p>default</p>";
    int written = 0;
    THTMLForm form(
        "<p>edited</p>", [&] { return Result<std::string>(stored); },
        [&](const std::string& t) {
            ++written;
            stored = t;
            return Status();
        });
    EXPECT_GE(form.minimumWidth(), 340);
    EXPECT_GE(form.minimumHeight(), 400);
    form.restoreDefault()->trigger();
    EXPECT_EQ(form.text(), "<p>default</p>");
    form.editor()->setPlainText(QStringLiteral("<p>new default</p>"));
    QString asked;
    // Set up before the trigger, which returns only once the box is answered. With No the writer
    // must not be called at all.
    answerNextBox(kIdNo, &asked);
    form.setAsDefault()->trigger();
    EXPECT_EQ(asked, QStringLiteral("Do you want to set this html code as default ?"));
    EXPECT_EQ(written, 0);
    answerNextBox(kIdYes);
    form.setAsDefault()->trigger();
    EXPECT_EQ(written, 1);
    EXPECT_EQ(stored, "<p>new default</p>");
}

TEST(HtmlForm, TheExportOptionsKeepTheEditedPageInTheProject) {
    test::application();
    UserFolder user;
    test::IsolatedSettings settings;
    ServerProfiles& profiles = settings.profiles;
    test::SampleProject sample;
    TKProject& project = *sample.project;
    const TKTemplateFolder kind = pageTemplateKind(project);
    {
        TExportForm form(project, profiles);
        ASSERT_TRUE(form.htmlCodeButton()->isEnabled());
        // Runs as soon as the HTML dialog's own event loop starts, since the click below blocks
        // until that dialog closes. The dialog is not reachable through the export form here, so
        // it is looked up among the visible top-level windows.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* html = qobject_cast<THTMLForm*>(w); html && html->isVisible()) {
                    // The note goes in just before the closing body tag, so the rest of the
                    // template stays as it was.
                    html->editor()->setPlainText(html->editor()->toPlainText().replace(
                        QStringLiteral("</body>"), QStringLiteral("<p>our note</p></body>")));
                    html->okButton()->click();
                }
        });
        form.htmlCodeButton()->click();
        // Nothing is kept before the dialog's own Ok.
        EXPECT_FALSE(fs::exists(ownPageTemplate(project, kind)));
        // Called directly in place of pressing the export dialog's Ok; this is the step that
        // writes the edited page into the project.
        form.storeSettings();
    }
    EXPECT_TRUE(fs::exists(ownPageTemplate(project, kind)));
    // Writing the page afresh shows that the kept text is used for the export, not only stored.
    ASSERT_TRUE(writeFlashHtmlPage(project, sample.work / "page.html"));
    EXPECT_NE(test::readText(sample.work / "page.html").find("<p>our note</p>"), std::string::npos);
}

} // namespace
} // namespace sc
