// SPDX-License-Identifier: GPL-3.0-or-later
// Every page of the user guide the program opens by name exists, and the
// guide itself was rendered.
#include "common/common_unit.h"
#include "shell/small_dialogs.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>
#include <set>

namespace sc {
namespace {

const QString kSources = QStringLiteral(SC_SOURCE_DIR "/src");
const QString kHelp = QStringLiteral(SC_HELP_DIR "/");

QString readText(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

// The page names spelled in the sources, and the places where a help page is
// opened with a name that does not go through helpPage().
struct Scan {
    std::set<QString> names;
    QStringList bareCalls;
};

Scan scanSources() {
    static const QRegularExpression named(QStringLiteral("\\bhelpPage\\(\"([^\"]*)\"\\)"));
    static const QRegularExpression bare(
        QStringLiteral("openHelpPage\\)?\\(\\s*(?:QStringLiteral|QLatin1String|QString::"
                       "fromLatin1|QString::fromUtf8)?\\(?\\s*\""));
    Scan scan;
    QDirIterator it(kSources, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString text = readText(file);
        for (auto m = named.globalMatch(text); m.hasNext();)
            scan.names.insert(m.next().captured(1));
        if (bare.match(text).hasMatch())
            scan.bareCalls << file;
    }
    return scan;
}

TEST(HelpPages, EveryPageTheProgramOpensExists) {
    const Scan scan = scanSources();
    // The help buttons of the property frames, the character tabs, the
    // dialogs, the Help menu and the start page's training links.
    ASSERT_GE(scan.names.size(), 35u);
    for (const char* expected : {"welcome", "balloon", "character_speak_import", "getting_started",
                                 "preferences", "support"})
        EXPECT_TRUE(scan.names.count(QString::fromLatin1(expected))) << expected;
    EXPECT_TRUE(scan.bareCalls.isEmpty()) << scan.bareCalls.join(' ').toStdString();
    for (const QString& name : scan.names) {
        const QString page = readText(kHelp + name + QStringLiteral(".html"));
        EXPECT_TRUE(page.contains(QStringLiteral("<h1>"))) << name.toStdString();
    }
}

TEST(HelpPages, TheGuideIsAPdfOfItsChapters) {
    QFile pdf(kHelp + QStringLiteral("manual.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // One page or more per chapter of the contents list.
    const QString contents =
        readText(QStringLiteral(SC_SOURCE_DIR "/depot/manual/pages/contents.txt"));
    int chapters = 0;
    for (const QString& line : contents.split(QLatin1Char('\n')))
        chapters += !line.section(QLatin1Char('#'), 0, 0).trimmed().isEmpty();
    EXPECT_GE(chapters, 40);
    EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                  bytes.count("/Type /Page "),
              chapters);
}

TEST(HelpPages, ANameOpensItsPageAndAnUnknownOneTheContents) {
    const std::string oldHelp = ucommon().helpFolder;
    ucommon().helpFolder = kHelp.toStdString();
    QStringList opened;
    openUrlHook() = [&](const QString& url) { opened << url; };
    openHelpPage(QStringLiteral("balloon"));
    openHelpPage(QStringLiteral("no_such_page"));
    openHelpPage(QStringLiteral("../../etc/passwd"));
    openUrlHook() = nullptr;
    ucommon().helpFolder = oldHelp;
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(QUrl(opened[0]).toLocalFile(), kHelp + QStringLiteral("balloon.html"));
    EXPECT_EQ(QUrl(opened[1]).toLocalFile(), kHelp + QStringLiteral("index.html"));
    EXPECT_EQ(QUrl(opened[2]).toLocalFile(), kHelp + QStringLiteral("index.html"));
}

} // namespace
} // namespace sc
