// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/in_place_text.h"

namespace sc {

namespace {
// Holds the one registered in-place editor as a plain pointer that owns nothing.
TKInPlaceTextView* g_view = nullptr;
} // namespace

void setInPlaceTextView(TKInPlaceTextView* view) {
    g_view = view;
}

TKInPlaceTextView* inPlaceTextView() {
    return g_view;
}

} // namespace sc
