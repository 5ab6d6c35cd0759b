// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <span>

namespace sc {

// One item of the speech markup menu: `group` names its submenu (empty:
// the top level) and `pattern` is the inserted markup, "%s" where the
// selected text goes.
struct TSSMLItem {
    int tag;
    const char* group;
    const char* caption;
    const char* pattern;
};

std::span<const TSSMLItem> ssmlItems();

// The markup of the item `tag` around `selected` (a pattern without "%s"
// drops the selection); empty for an unknown tag.
QString applySpeechMarkup(int tag, const QString& selected);

} // namespace sc
