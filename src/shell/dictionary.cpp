// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/dictionary.h"

#include "common/code_page.h"

#include <QFile>
#include <QStringDecoder>

namespace sc {

namespace {

// The file is 8-bit text of the stored code page unless it is valid UTF-8.
QString decodeDictionary(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // waiting for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // The error state is valid only now: decode() is lazy and the conversion to QString does the
    // decoding.
    if (!utf8.hasError())
        return text;
    return QString::fromStdString(
        fromStoredText(std::string_view(bytes.constData(), bytes.size())));
}

} // namespace

bool TDictionary::loadFromFile(const std::filesystem::path& file) {
    clear();
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    loadFromText(decodeDictionary(f.readAll()));
    return true;
}

void TDictionary::loadFromText(const QString& text) {
    clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype at = line.indexOf(QLatin1Char('='));
        // "Red=Rot" has its "=" at 3 of 7 characters and gives "Red" and "Rot"; "=x" (0) and "x="
        // (1 of 2) are skipped.
        if (at <= 0 || at >= line.size() - 1)
            continue;
        // Both lists grow together, so one index serves key and value.
        m_keys.append(line.left(at));
        m_values.append(line.mid(at + 1));
    }
}

void TDictionary::clear() {
    m_keys.clear();
    m_values.clear();
}

QString TDictionary::translate(const QString& text) const {
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        if (m_keys.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return m_values.at(i);
    return text;
}

QString TDictionary::translatePhrase(const QString& phrase) const {
    const QString whole = translate(phrase);
    // An entry whose value equals the phrase looks like no entry and is also taken word by word.
    if (whole != phrase)
        return whole;
    QString result;
    qsizetype start = 0;
    // In "Fade  In" the second blank ends an empty word, which adds only its blank, so both blanks
    // survive.
    for (qsizetype blank = phrase.indexOf(QLatin1Char(' ')); blank >= 0;
         blank = phrase.indexOf(QLatin1Char(' '), start)) {
        const QString word = phrase.mid(start, blank - start);
        if (!word.isEmpty())
            result += translate(word);
        result += QLatin1Char(' ');
        start = blank + 1;
    }
    const QString rest = phrase.mid(start);
    if (!rest.isEmpty())
        result += translate(rest);
    return result;
}

TDictionary& programDictionary() {
    static TDictionary dictionary;
    return dictionary;
}

} // namespace sc
