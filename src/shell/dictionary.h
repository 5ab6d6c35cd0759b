// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/translator.h"

#include <QString>
#include <QStringList>
#include <filesystem>

namespace sc {

// The display names of the program's data (styles, skins, player bars,
// transitions, effects) in the user's language. Entries come from
// "dictionary.txt", one "key=value" a line; without the file every name is
// shown as it is.
class TDictionary : public Translator {
public:
    static constexpr char kFileName[] = "dictionary.txt";

    TDictionary() = default;

    // Replaces the entries with those of the file; a missing or unreadable
    // file leaves the dictionary empty (false).
    bool loadFromFile(const std::filesystem::path& file);
    // The same from the file's text. A line counts only when it holds "="
    // after its first and before its last character; the key is what stands
    // before the first "=", the value everything after it, untrimmed.
    void loadFromText(const QString& text);
    void clear();

    int count() const { return int(m_keys.size()); }
    const QStringList& keys() const { return m_keys; }
    const QStringList& values() const { return m_values; }

    // The value of the first entry whose key equals the text without regard
    // to case; the text itself when there is none.
    QString translate(const QString& text) const override;
    // The whole phrase when it has an entry; otherwise word by word, split at
    // every single blank, so that every blank of the phrase is kept.
    QString translatePhrase(const QString& phrase) const;

private:
    QStringList m_keys;
    QStringList m_values;
};

// The program-wide dictionary: empty until the main window loads it.
TDictionary& programDictionary();

} // namespace sc
