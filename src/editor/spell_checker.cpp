// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/spell_checker.h"

#include "platform/atomic_file.h"
#include "platform/user_folders.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <hunspell.hxx>
#include <system_error>

namespace sc {

namespace fs = std::filesystem;

// Checks words against a Hunspell dictionary and the user's own and ignored words, and finds
// problem words in running text. open loads the dictionary and feeds the stored user words into
// it; until it succeeds the checker is closed and check accepts whatever it is given. The chosen
// language lives in a small file which language reads and setLanguage writes, and shared holds the
// checker of the program that setLanguage reopens. findNextProblem splits the text with findWords,
// then tests the words from a given position on.
TKSpellChecker::TKSpellChecker() = default;
// Defined here because unique_ptr needs the complete Hunspell class to delete it, and the header
// only declares that class.
TKSpellChecker::~TKSpellChecker() = default;

namespace {

constexpr char kDefaultLanguage[] = "en_US";

fs::path languageFile() {
    return xdgConfigHome() / "show-crafter" / "spelling-language";
}

// Dictionary names become file names: letters, digits, "_" and "-" only.
bool isLanguageName(const std::string& name) {
    if (name.empty() || name.size() > 64)
        return false;
    // The cast matters: std::isalnum is undefined for negative values, which a plain char can
    // have.
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            return false;
    return true;
}

} // namespace

fs::path TKSpellChecker::dictionaryFolder() {
    return "/usr/share/hunspell";
}

fs::path TKSpellChecker::defaultDictionary() {
    return dictionaryFolder() / language();
}

std::vector<std::string> TKSpellChecker::installedLanguages(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an end iterator, and so an empty
    // list.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const fs::path& path = entry.path();
        if (path.extension() != ".aff" || !isLanguageName(path.stem().string()))
            continue;
        // An "en_US.aff" counts only when "en_US.dic" lies beside it.
        fs::path dic = path;
        dic.replace_extension(".dic");
        if (fs::is_regular_file(dic, ec))
            out.push_back(path.stem().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string TKSpellChecker::language() {
    QFile in(QString::fromStdString(languageFile().string()));
    if (in.open(QIODevice::ReadOnly)) {
        // The cut at 80 is above the 64 that isLanguageName allows, so a name of 100 characters is
        // refused and not shortened into a valid one.
        const std::string name = in.readLine(80).trimmed().toStdString();
        if (isLanguageName(name))
            return name;
    }
    return kDefaultLanguage;
}

bool TKSpellChecker::setLanguage(const std::string& name) {
    if (!isLanguageName(name))
        return false;
    std::error_code ec;
    fs::create_directories(languageFile().parent_path(), ec);
    AtomicFile file(languageFile());
    const std::string line = name + "\n";
    (void)file.write(line.data(), line.size());
    // The file has to be in place before the reopening below, because defaultDictionary reads the
    // language back from it.
    if (!file.commit(false).ok())
        return false;
    shared().open(defaultDictionary(), defaultUserWords());
    // True means the language was kept. The checker can still be closed if that dictionary is not
    // installed.
    return true;
}

fs::path TKSpellChecker::defaultUserWords() {
    return xdgDataHome() / "show-crafter" / "spelling" / "user.dic";
}

TKSpellChecker& TKSpellChecker::shared() {
    static TKSpellChecker checker;
    static bool tried = false;
    if (!tried) {
        // Set before opening, so a missing dictionary is not tried again on each call; setLanguage
        // opens the checker directly.
        tried = true;
        checker.open(defaultDictionary(), defaultUserWords());
    }
    return checker;
}

bool TKSpellChecker::open(const fs::path& base, const fs::path& userWords) {
    // Closing first means that a failure below leaves no old dictionary in use. Ignored words and
    // corrections outlast a change of dictionary.
    m_hunspell.reset();
    m_added.clear();
    std::error_code ec;
    // The suffix is appended, not exchanged: a base named "a.b" gives "a.b.aff", where
    // replace_extension would give "a.aff".
    const fs::path aff = fs::path(base.string() + ".aff");
    const fs::path dic = fs::path(base.string() + ".dic");
    if (!fs::is_regular_file(aff, ec) || !fs::is_regular_file(dic, ec))
        return false;
    m_hunspell = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
    const std::string encoding = m_hunspell->get_dict_encoding();
    // An empty encoding counts as UTF-8; any other name makes encode and decode use Latin-1.
    m_utf8 = encoding.empty() || QString::fromStdString(encoding).compare(QStringLiteral("UTF-8"),
                                                                          Qt::CaseInsensitive) == 0;
    m_userWords = userWords;
    QFile file(QString::fromStdString(userWords.string()));
    if (file.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const QString word = line.trimmed();
            if (word.isEmpty())
                continue;
            // Kept in both places: m_added is what addWord writes back to the file, and Hunspell
            // needs the word in its own run-time dictionary.
            m_added.insert(word);
            m_hunspell->add(encode(word));
        }
    }
    return true;
}

std::string TKSpellChecker::encode(const QString& word) const {
    // Characters outside Latin-1 do not survive this conversion.
    return m_utf8 ? word.toStdString() : word.toLatin1().toStdString();
}

QString TKSpellChecker::decode(const std::string& word) const {
    return m_utf8 ? QString::fromStdString(word)
                  : QString::fromLatin1(word.data(), qsizetype(word.size()));
}

bool TKSpellChecker::check(const QString& word) const {
    // The sets match exactly, including case: ignoring "Foo" does not cover "foo".
    if (!m_hunspell || word.isEmpty() || m_ignored.count(word) || m_added.count(word))
        return true;
    return m_hunspell->spell(encode(word));
}

std::vector<QString> TKSpellChecker::suggest(const QString& word) const {
    std::vector<QString> out;
    if (!m_hunspell)
        return out;
    for (const std::string& s : m_hunspell->suggest(encode(word)))
        out.push_back(decode(s));
    return out;
}

bool TKSpellChecker::addWord(const QString& word) {
    if (!m_hunspell || word.trimmed().isEmpty())
        return false;
    m_added.insert(word);
    m_hunspell->add(encode(word));
    if (m_userWords.empty())
        return false;
    // The whole file is rewritten from the set, so its words come out sorted and once each.
    QByteArray bytes;
    for (const QString& w : m_added)
        bytes += w.toUtf8() + '\n';
    std::error_code ec;
    fs::create_directories(m_userWords.parent_path(), ec);
    return writeFileAtomically(m_userWords, bytes.constData(), size_t(bytes.size())).ok();
}

QString TKSpellChecker::autoCorrection(const QString& word) const {
    auto it = m_corrections.find(word);
    return it == m_corrections.end() ? QString() : it->second;
}

// ---- words ------------------------------------------------------------------------

namespace {

bool wordChar(QChar c) {
    // Combining accents belong to the word; otherwise an "e" followed by a separate accent would
    // be split there.
    return c.isLetterOrNumber() || c.category() == QChar::Mark_NonSpacing;
}

} // namespace

std::vector<TKTextWord> findWords(const QString& text) {
    std::vector<TKTextWord> words;
    const int n = int(text.size());
    int i = 0;
    int previousEnd = -1;
    QString previous;
    while (i < n) {
        if (!wordChar(text[i])) {
            ++i;
            continue;
        }
        int j = i;
        // An apostrophe, straight or curly, joins only when a word character follows: "don't" is
        // one word, while "dogs' " ends before the apostrophe.
        while (j < n &&
               (wordChar(text[j]) || ((text[j] == QLatin1Char('\'') || text[j] == QChar(0x2019)) &&
                                      j + 1 < n && wordChar(text[j + 1]))))
            ++j;
        // Addresses and paths ("www.a.com", "a@b.c") are not words to check.
        int k = j;
        while (k < n && !text[k].isSpace())
            ++k;
        const QString token = text.mid(i, k - i);
        const QString word = text.mid(i, j - i);
        const bool address = token.contains(QLatin1Char('@')) ||
                             token.contains(QLatin1String("://")) ||
                             token.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
        bool digits = false;
        for (QChar c : word)
            digits = digits || c.isDigit();
        if (address) {
            // Forgets the previous word, so that equal words on either side of an address are not
            // taken as repeated.
            previousEnd = -1;
            i = k;
            continue;
        }
        if (!digits) {
            // In "the The" the first word ends at 3 and the second starts at 4 with one space
            // between, so the second is repeated, case aside. A comma or line break between them
            // prevents it.
            bool onlyBlanks = previousEnd >= 0;
            for (int p = previousEnd; onlyBlanks && p < i; ++p)
                onlyBlanks = text[p] == QLatin1Char(' ') || text[p] == QLatin1Char('\t');
            const bool repeated = onlyBlanks && previous.compare(word, Qt::CaseInsensitive) == 0;
            words.push_back({i, j - i, word, repeated});
            previous = word;
            previousEnd = j;
        } else {
            previousEnd = -1;
        }
        // Goes on after the word, not the token, so "well-known" gives "well" and then "known".
        i = j;
    }
    return words;
}

bool findNextProblem(const TKSpellChecker& checker, const QString& text, int from,
                     TKTextWord& problem) {
    // The whole text is split even when from is large, so the first word tested still knows the
    // word before it.
    const std::vector<TKTextWord> words = findWords(text);
    for (size_t i = 0; i < words.size(); ++i) {
        const TKTextWord& w = words[i];
        if (w.start < from)
            continue;
        if (w.repeated && i > 0) {
            const TKTextWord& first = words[i - 1];
            // Covers both words: "the the" gives start 0 and length 4 + 3 - 0 = 7. With from at 4
            // the problem therefore starts before from, and a caller going on should start from
            // its end.
            problem = {first.start, w.start + w.length - first.start,
                       text.mid(first.start, w.start + w.length - first.start), true};
            if (problem.start >= from || w.start >= from)
                return true;
        }
        // Comes after the repeat test, so an unknown word typed twice is reported as repeated at
        // its second place.
        if (!checker.check(w.word)) {
            problem = w;
            return true;
        }
    }
    return false;
}

} // namespace sc
