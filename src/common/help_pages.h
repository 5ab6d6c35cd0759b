// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace sc {

// The name of a page of the user guide ("balloon" opens Help/balloon.html).
// Every page the program opens is named through this function, so that a
// scan of the sources finds each name and can prove that its page exists.
inline QString helpPage(const char* name) {
    return QString::fromLatin1(name);
}

} // namespace sc
