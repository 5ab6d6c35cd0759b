// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/object_pages.h"

namespace sc {

TObjectPage& objectPositionPage() {
    static TObjectPage page;
    return page;
}

} // namespace sc
