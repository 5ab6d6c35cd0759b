// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/ui/manifest_form.h"

#include "../common_ui/qt_app.h"
#include "isolated_settings.h"
#include "publishing/lms_package.h"
#include "publishing/ui/export_form.h"
#include "publishing_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Drives the manifest dialog through its widgets and checks what reaches the project's settings
// and the written manifest. The dialog works on a project that outlives it, so the tests can
// compare the settings after OK with those after Cancel. The second test opens the dialog from the
// export form, where the click does not return until the dialog is closed.
TEST(ManifestForm, OkStoresTheTextsCancelLeavesThem) {
    test::application();
    test::SampleProject sample;
    TSCORMManifest& m = sample.project->settings().lmsData.manifest;
    m.identifier = "COURSE";
    m.version = "1.0";
    {
        TManifestForm form(*sample.project);
        EXPECT_EQ(form.courseIdentifier()->text(), QStringLiteral("COURSE"));
        // The fields follow their check boxes: here the version starts switched on and the subject
        // switched off.
        EXPECT_TRUE(form.version()->isEnabled());
        EXPECT_FALSE(form.subject()->isEnabled());
        form.courseTitle()->setText(QStringLiteral("Not kept"));
        form.cancelButton()->click();
    }
    // m refers to the project's own settings, so a title stored in spite of Cancel would show
    // here.
    EXPECT_NE(m.title, "Not kept");
    {
        TManifestForm form(*sample.project);
        form.courseTitle()->setText(QStringLiteral("Using the editor"));
        // 300 characters are more than is stored: after OK the description has 255. The title is
        // limited earlier, by its line edit.
        form.courseDescription()->setPlainText(QString(300, QLatin1Char('d')));
        // click() flips the box, so the version that was on goes off and its field with it.
        form.versionCheck()->click();
        EXPECT_FALSE(form.version()->isEnabled());
        form.subjectCheck()->click();
        form.subject()->setText(QStringLiteral("tutorials"));
        form.pages()->setCurrentIndex(1);
        form.scorm2004()->click();
        form.scoIdentifier()->setText(QStringLiteral("SCO_1"));
        form.scoTitle()->setText(QStringLiteral("Lesson one"));
        EXPECT_EQ(form.courseTitle()->maxLength(), 50);
        form.okButton()->click();
    }
    EXPECT_EQ(m.title, "Using the editor");
    EXPECT_EQ(m.description.size(), 255u);
    EXPECT_FALSE(m.versionFlag);
    EXPECT_TRUE(m.keywordsFlag);
    EXPECT_EQ(m.keywords, "tutorials");
    EXPECT_TRUE(m.scorm2004);
    EXPECT_EQ(m.itemIdentifier, "SCO_1");
    EXPECT_TRUE(sample.project->modified());
    // The page shown last opens again.
    TManifestForm again(*sample.project);
    EXPECT_EQ(again.pages()->currentIndex(), 1);

    // The package's manifest carries them.
    const fs::path page = sample.work / "sample.html";
    test::writeText(page, "<html></html>");
    // Writes the manifest from the settings as OK left them. SCO_1 becomes SCO_1_RES as the
    // identifier of the resource.
    const Status written = writeScormManifest(*sample.project, {page});
    ASSERT_TRUE(written) << written.message();
    const std::string manifest = test::readText(sample.work / "imsmanifest.xml");
    EXPECT_NE(manifest.find("Using the editor"), std::string::npos);
    EXPECT_NE(manifest.find("SCO_1_RES"), std::string::npos);
    EXPECT_NE(manifest.find("Lesson one"), std::string::npos);
}

TEST(ManifestForm, OpensFromTheExportOptions) {
    test::application();
    test::IsolatedSettings settings;
    ServerProfiles& profiles = settings.profiles;
    test::SampleProject sample;
    sample.project->settings().lmsData.enabled = true;
    TExportForm form(*sample.project, profiles);
    bool opened = false;
    // Must be queued before the button is clicked. The click stays in the dialog's event loop, and
    // this runs inside that loop; queued afterwards it would come too late to close the dialog.
    QTimer::singleShot(0, [&] {
        // The export form can be among these windows too. qobject_cast gives null for widgets of
        // another type, so only the manifest dialog is touched.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* manifest = qobject_cast<TManifestForm*>(w);
                manifest && manifest->isVisible()) {
                opened = true;
                manifest->courseIdentifier()->setText(QStringLiteral("FROM_OPTIONS"));
                // Closes the dialog, which lets the click on the export form's button return.
                manifest->okButton()->click();
            }
    });
    // A click on a disabled button does nothing in Qt, so this tells a disabled button apart from
    // a dialog that fails to open.
    ASSERT_TRUE(form.manifestButton()->isEnabled());
    form.manifestButton()->click();
    EXPECT_TRUE(opened);
    EXPECT_EQ(sample.project->settings().lmsData.manifest.identifier, "FROM_OPTIONS");
}

} // namespace
} // namespace sc
