// SPDX-License-Identifier: GPL-3.0-or-later
#include "uplinker/metadata_text.h"

#include <QStringList>

namespace sc::uplinker {

// Cleans an upload's texts for use inside XML. Both other functions trim before they replace, so a
// markup character at either end of a title leaves a space there, while keyword pieces are trimmed
// again.
QString replaceMarkupChars(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c == u'&' || c == u'<' || c == u'>' || c == u'\'' || c == u'"' || c == u'\t' ||
            c == u'\n' || c == u'\r')
            c = u' ';
    return out;
}

QString cleanMetadataText(const QString& text) {
    return replaceMarkupChars(text.trimmed());
}

QString cleanKeywords(const QString& text) {
    QStringList kept;
    for (const QString& piece : replaceMarkupChars(text.trimmed()).split(u',')) {
        const QString word = piece.trimmed();
        // Counts code points, so a character stored as a surrogate pair counts once.
        const qsizetype length = word.toUcs4().size();
        if (length >= 3 && length <= 30)
            kept << word;
    }
    return kept.isEmpty() ? QStringLiteral("demo") : kept.join(u',');
}

} // namespace sc::uplinker
