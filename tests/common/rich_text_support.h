// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the rich text tests: a GUI application for text layout, and a
// check of written RTF by independent readers (unrtf, LibreOffice).
#pragma once

#include "qt_test_app.h"
#include "test_support.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace sc::test {

// Non-blank characters of a document with their bold and italic flags, and
// its text with every run of blanks as one space and every line or
// paragraph break as one newline.
struct TextSignature {
    std::string text;
    std::string styles; // per non-blank character: 'n', 'b', 'i' or 'x' (both)

    bool operator==(const TextSignature&) const = default;
};

// With blocksAreBreaks false (a document read from HTML, whose blocks come
// from its markup) only line breaks count as breaks.
inline TextSignature signatureOf(const QTextDocument& doc, bool blocksAreBreaks = true) {
    TextSignature sig;
    QString text;
    auto isBlank = [](QChar c) { return c.isSpace() || c == QChar::Nbsp; };
    auto isBreak = [](QChar c) {
        return c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block != doc.begin())
            text += blocksAreBreaks ? u'\n' : u' ';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const bool bold = f.charFormat().fontWeight() >= QFont::DemiBold;
            const bool italic = f.charFormat().fontItalic();
            for (QChar c : f.text()) {
                text += c;
                if (!isBlank(c))
                    sig.styles += bold ? (italic ? 'x' : 'b') : (italic ? 'i' : 'n');
            }
        }
    }
    QString norm;
    for (QChar c : text) {
        if (isBreak(c)) {
            while (norm.endsWith(u' '))
                norm.chop(1);
            norm += u'\n';
        } else if (isBlank(c)) {
            if (!norm.isEmpty() && !norm.endsWith(u' ') && !norm.endsWith(u'\n'))
                norm += u' ';
        } else {
            norm += c;
        }
    }
    while (norm.endsWith(u' ') || norm.endsWith(u'\n'))
        norm.chop(1);
    sig.text = norm.toStdString();
    return sig;
}

// Runs unrtf over the RTF (kept as an artifact under the name) and returns
// what it read, through its HTML output, where every paragraph and line
// ends in <br>.
inline bool readWithUnrtf(const std::string& rtf, const std::string& name, TextSignature& out) {
    ensureGuiApplication(); // the HTML import asks for fonts
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty()) {
        ADD_FAILURE() << "unrtf is not installed (scripts/setup installs it)";
        return false;
    }
    TempDir dir;
    const auto file = dir / (name + ".rtf");
    writeFile(file, std::vector<uint8_t>(rtf.begin(), rtf.end()));
    keepArtifact(file, name + ".rtf");
    QProcess process;
    process.start(unrtf, {QStringLiteral("--html"), QString::fromStdString(file.string())});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "unrtf failed on " << name;
        return false;
    }
    QTextDocument html;
    html.setHtml(QString::fromUtf8(process.readAllStandardOutput()));
    out = signatureOf(html, false);
    return true;
}

// Converts the RTF to plain text with LibreOffice, as a second independent
// reader: false when it cannot open the file.
inline bool readWithLibreOffice(const std::string& rtf, const std::string& name,
                                std::string& text) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        ADD_FAILURE() << "LibreOffice is not installed (scripts/setup installs it)";
        return false;
    }
    TempDir dir;
    const auto file = dir / (name + ".rtf");
    writeFile(file, std::vector<uint8_t>(rtf.begin(), rtf.end()));
    const QStringList arguments{QStringLiteral("-env:UserInstallation=file://") +
                                    QString::fromStdString((dir / "profile").string()),
                                QStringLiteral("--headless"),
                                QStringLiteral("--convert-to"),
                                QStringLiteral("txt:Text (encoded):UTF8"),
                                QStringLiteral("--outdir"),
                                QString::fromStdString(dir.path().string()),
                                QString::fromStdString(file.string())};
    // The office suite sometimes ends at once while it sets up a fresh
    // profile on a busy machine; a second run then converts the file.
    std::vector<uint8_t> bytes;
    for (int attempt = 0; attempt < 2 && bytes.empty(); ++attempt) {
        QProcess process;
        process.start(soffice, arguments);
        const bool finished = process.waitForFinished(120000);
        if (!finished || process.exitCode() != 0) {
            std::fprintf(stderr, "soffice (attempt %d) ended with %d: %s\n", attempt + 1,
                         process.exitCode(), process.readAllStandardError().constData());
            continue;
        }
        bytes = readFile(dir / (name + ".txt"));
    }
    if (bytes.empty())
        return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// Text with every run of blanks and breaks as one space, no byte-order mark.
inline std::string collapsedText(const std::string& text) {
    QString in = QString::fromStdString(text);
    if (in.startsWith(QChar(0xFEFF)))
        in.remove(0, 1);
    return in.simplified().replace(QChar::Nbsp, u' ').simplified().toStdString();
}

// Expects unrtf to read the same text and the same bold and italic
// characters as the document holds.
inline void expectUnrtfAgrees(const std::string& rtf, const QTextDocument& ours,
                              const std::string& name) {
    TextSignature theirs;
    if (!readWithUnrtf(rtf, name, theirs))
        return;
    const TextSignature mine = signatureOf(ours);
    EXPECT_EQ(theirs.text, mine.text) << name << "\n" << rtf;
    EXPECT_EQ(theirs.styles, mine.styles) << name << "\n" << rtf;
    std::string office;
    ASSERT_TRUE(readWithLibreOffice(rtf, name, office)) << "LibreOffice cannot open " << name;
    EXPECT_EQ(collapsedText(office), collapsedText(mine.text)) << name << "\n" << rtf;
}

} // namespace sc::test
