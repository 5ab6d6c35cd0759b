// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_ssml.h"

namespace sc {

namespace {

// Holds the fixed table of speech markup and puts a selected text into one of its patterns.
// ssmlItems() gives a view of the table without copying it, valid for the whole run because the
// table is static. applySpeechMarkup() searches it by tag and takes the first match, so each tag
// must stay unique.
constexpr TSSMLItem kItems[] = {
    {10, "", "Paragraph", "<p>%s</p>"},
    {20, "", "Sentence", "<s>%s</s>"},
    {31, "Say-as", "Spell", "<say-as interpret-as=\"spell\">%s</say-as>"},
    {32, "Say-as", "Cardinal", "<say-as interpret-as=\"cardinal\">%s</say-as>"},
    {33, "Say-as", "Ordinal", "<say-as interpret-as=\"ordinal\">%s</say-as>"},
    {41, "Emphasis", "Strong", "<emphasis level=\"strong\">%s</emphasis>"},
    {42, "Emphasis", "Moderate", "<emphasis level=\"moderate\">%s</emphasis>"},
    {43, "Emphasis", "Weak", "<emphasis level=\"reduced\">%s</emphasis>"},
    {51, "Break", "Strong", "<break strength=\"strong\" />"},
    {52, "Break", "Medium", "<break strength=\"medium\" />"},
    {53, "Break", "Weak", "<break strength=\"weak\" />"},
    {61, "Rate", "Slow", "<prosody rate=\"slow\">%s</prosody>"},
    {62, "Rate", "Medium", "<prosody rate=\"medium\">%s</prosody>"},
    {63, "Rate", "Fast", "<prosody rate=\"fast\">%s</prosody>"},
    {71, "Pitch", "Low", "<prosody pitch=\"low\">%s</prosody>"},
    {72, "Pitch", "Medium", "<prosody pitch=\"medium\">%s</prosody>"},
    {73, "Pitch", "High", "<prosody pitch=\"high\">%s</prosody>"},
    {81, "Volume ", "Soft", "<prosody volume=\"soft\">%s</prosody>"},
    {82, "Volume ", "Medium", "<prosody volume=\"medium\">%s</prosody>"},
    {83, "Volume ", "Loud", "<prosody volume=\"loud\">%s</prosody>"},
};

} // namespace

std::span<const TSSMLItem> ssmlItems() {
    return kItems;
}

QString applySpeechMarkup(int tag, const QString& selected) {
    for (const TSSMLItem& item : kItems) {
        if (item.tag != tag)
            continue;
        QString markup = QString::fromLatin1(item.pattern);
        // The selection goes in as it is, never read as a pattern itself.
        const qsizetype at = markup.indexOf(QLatin1String("%s"));
        // In the pattern of tag 20 the placeholder stands at index 3, and its two characters give
        // way to the selection. The Break patterns have none, so the index is -1 and they are
        // returned unchanged. The search runs once, so a "%s" inside the selection survives.
        if (at >= 0)
            markup.replace(at, 2, selected);
        return markup;
    }
    return {};
}

} // namespace sc
