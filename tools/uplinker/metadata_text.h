// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace sc::uplinker {

// Each of "&", "<", ">", "'", the double quote, TAB, LF and CR becomes a
// space: what is left needs no escaping inside XML.
QString replaceMarkupChars(const QString& text);
// Title, description and category: trimmed, then replaceMarkupChars.
QString cleanMetadataText(const QString& text);
// Tags: trimmed and cleaned as above, split at ",", each piece trimmed,
// pieces shorter than 3 or longer than 30 characters dropped, the rest joined
// by "," in their order; "demo" when nothing is left.
QString cleanKeywords(const QString& text);

} // namespace sc::uplinker
