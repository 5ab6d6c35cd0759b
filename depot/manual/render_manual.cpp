// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the user guide: copies its HTML pages into the help folder and
// sets them, in the order of the contents list, into one PDF.
//
//   sc_manual PAGES OUT VERSION
//
// PAGES holds contents.txt (one page name a line, "#" starts a comment), the
// pages (<name>.html) and style.css. "@VERSION@" in a page becomes VERSION.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>
#include <cstdio>

namespace {

// Reads the contents list and the style sheet, then handles one page at a time: it fills in the
// version, writes the page to the output folder and appends its body to a single text document.
// After the last page that document is printed to a PDF under a temporary name, which is then
// renamed. The first problem ends the run with a message and exit code 1, and pages copied until
// then remain. Pages that are not in the list are neither copied nor printed.
bool readText(const QString& file, QString& text) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(in.readAll());
    return true;
}

// QSaveFile writes to a temporary file and replaces the target only in commit(). That call also
// reports earlier write errors, so the result of write() need not be checked.
bool writeText(const QString& file, const QString& text) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(text.toUtf8());
    return out.commit();
}

// The content between <body> and </body>.
QString bodyOf(const QString& page) {
    // The dot has to match line breaks because a body spans many lines. A page without body tags
    // is used whole.
    static const QRegularExpression body(QStringLiteral("<body[^>]*>(.*)</body>"),
                                         QRegularExpression::DotMatchesEverythingOption |
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = body.match(page);
    return m.hasMatch() ? m.captured(1) : page;
}

int fail(const QString& message) {
    std::fprintf(stderr, "sc_manual: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before the application object is created, which picks the platform then. With
    // "offscreen" no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object is built, because Qt removes the options it recognises
    // from argc and argv.
    if (argc != 4)
        return fail(QStringLiteral("usage: sc_manual PAGES OUT VERSION"));
    const QDir pages(QString::fromLocal8Bit(argv[1]));
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QString version = QString::fromLocal8Bit(argv[3]);
    if (!QDir().mkpath(out.path()))
        return fail(QStringLiteral("cannot make %1").arg(out.path()));

    QString contents;
    if (!readText(pages.filePath(QStringLiteral("contents.txt")), contents))
        return fail(QStringLiteral("cannot read the contents list"));
    QString style;
    if (!readText(pages.filePath(QStringLiteral("style.css")), style) ||
        !writeText(out.filePath(QStringLiteral("style.css")), style))
        return fail(QStringLiteral("cannot copy style.css"));

    QTextDocument document;
    // A default style sheet affects only HTML inserted later, so it comes before the first page.
    // Only bodies are inserted, so a style link in a page's head has no effect on the PDF.
    document.setDefaultStyleSheet(style);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    bool first = true;
    const QStringList lines = contents.split(QLatin1Char('\n'));
    for (QString name : lines) {
        // Keeps what precedes the first "#", so "intro # start" gives "intro". Trimming also
        // removes the carriage return of Windows line ends.
        name = name.section(QLatin1Char('#'), 0, 0).trimmed();
        if (name.isEmpty())
            continue;
        QString page;
        if (!readText(pages.filePath(name + QStringLiteral(".html")), page))
            return fail(QStringLiteral("cannot read the page %1").arg(name));
        // Done before both uses, so the copied page and the PDF show the same version.
        page.replace(QStringLiteral("@VERSION@"), version);
        if (!writeText(out.filePath(name + QStringLiteral(".html")), page))
            return fail(QStringLiteral("cannot write the page %1").arg(name));
        // Each chapter starts on a new page of the PDF.
        if (!first) {
            QTextBlockFormat format;
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            cursor.insertBlock(format);
        }
        first = false;
        // Links between pages mean nothing inside the PDF.
        QString body = bodyOf(page);
        // Works on the extracted copy, so the links in the written HTML page are kept. Only tags
        // with href as their single attribute match.
        body.replace(QRegularExpression(QStringLiteral("<a href=\"[^\"]*\">")), QString());
        body.replace(QStringLiteral("</a>"), QString());
        cursor.insertHtml(body);
    }

    const QString target = out.filePath(QStringLiteral("manual.pdf"));
    const QString part = target + QStringLiteral(".part");
    {
        QPdfWriter pdf(part);
        pdf.setTitle(QStringLiteral("Show Crafter User Guide"));
        pdf.setCreator(QStringLiteral("Show Crafter"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(20, 18, 20, 18), QPageLayout::Millimeter);
        pdf.setResolution(300);
        document.print(&pdf);
    }
    // QFile::rename() does not overwrite an existing file, so the old PDF has to go first.
    QFile::remove(target);
    // A missing file also has size 0, so this catches a PDF that was never created as well as an
    // empty one.
    if (QFile(part).size() == 0 || !QFile::rename(part, target))
        return fail(QStringLiteral("cannot write %1").arg(target));
    return 0;
}
