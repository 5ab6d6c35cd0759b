// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <vector>

class Hunspell;
class QTextDocument;

namespace sc {

// The spell checker of the text editors: a hunspell dictionary, the user's
// own words (one a line in a file of their own, kept across runs), and the
// words ignored and the automatic corrections of this run.
class TKSpellChecker {
public:
    TKSpellChecker();
    ~TKSpellChecker();
    TKSpellChecker(const TKSpellChecker&) = delete;
    TKSpellChecker& operator=(const TKSpellChecker&) = delete;

    // Opens the dictionary `base`.aff / `base`.dic and reads the user's
    // words. False (checker closed) when the dictionary cannot be read.
    bool open(const std::filesystem::path& base, const std::filesystem::path& userWords);
    bool isOpen() const { return bool(m_hunspell); }

    // The system's dictionary of the chosen spelling language.
    static std::filesystem::path defaultDictionary();
    // The folder of the system's hunspell dictionaries.
    static std::filesystem::path dictionaryFolder();
    // The languages of the dictionaries installed in a folder (".aff" and
    // ".dic" pairs such as "en_US", "de_DE"), sorted.
    static std::vector<std::string> installedLanguages(const std::filesystem::path& folder);
    // The spelling language the user chose, "en_US" until one is chosen;
    // kept in the user's configuration folder.
    static std::string language();
    // Keeps the language and opens the program's checker on it. False for a
    // name that is no dictionary name or when it cannot be kept.
    static bool setLanguage(const std::string& name);
    // The user's words under the XDG data folder.
    static std::filesystem::path defaultUserWords();
    // The checker of the program, opened on first use on the defaults.
    static TKSpellChecker& shared();

    // True for a known, added or ignored word (and when closed).
    bool check(const QString& word) const;
    std::vector<QString> suggest(const QString& word) const;
    // Adds the word to the user's words and stores them; false when they
    // could not be written (the word is still known for this run).
    bool addWord(const QString& word);
    bool canAdd() const { return isOpen() && !m_userWords.empty(); }
    void ignoreAll(const QString& word) { m_ignored.insert(word); }
    void addAutoCorrection(const QString& word, const QString& replacement) {
        m_corrections[word] = replacement;
    }
    // The automatic correction of a word; empty when none.
    QString autoCorrection(const QString& word) const;

private:
    std::string encode(const QString& word) const;
    QString decode(const std::string& word) const;

    std::unique_ptr<Hunspell> m_hunspell;
    bool m_utf8 = true;
    std::filesystem::path m_userWords;
    std::set<QString> m_added;
    std::set<QString> m_ignored;
    std::map<QString, QString> m_corrections;
};

// A word of a text, in UTF-16 positions; `repeated`: the same word as the
// word before it, with only blanks between.
struct TKTextWord {
    int start = 0;
    int length = 0;
    QString word;
    bool repeated = false;
};

// The words of a text: letters, digits and inner apostrophes; words with
// digits and internet addresses are left out.
std::vector<TKTextWord> findWords(const QString& text);

// The first unknown or repeated word at or after `from`; false when none.
bool findNextProblem(const TKSpellChecker& checker, const QString& text, int from,
                     TKTextWord& problem);

} // namespace sc
