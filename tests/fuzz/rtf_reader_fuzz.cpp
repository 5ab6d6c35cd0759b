// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a stored object text: reading never fails hard, what
// was read survives writing and reading back unchanged, and laying it out
// and painting it are safe.
#include "common/bitmap.h"
#include "common/rich_text.h"
#include "common/rich_text_painter.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what, const std::string& rtf) {
    std::fprintf(stderr, "%s\n%s\n", what, rtf.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sc::fuzz::ensureGuiApplication();
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    sc::TRTFText text;
    text.setRTF(input);
    const std::string written = text.getRTF();
    sc::TRTFText again;
    if (!again.setRTF(written))
        fail("written RTF does not read back", written);
    if (again.getText() != text.getText())
        fail("plain text changed through writing", written);
    if (again.getRTF() != written)
        fail("writing is not stable", written);

    text.setRect({0, 0, 120, 80});
    text.updateExtent();
    const int positions = std::min(text.storyLength(), 4000);
    for (int i = 0; i < positions; ++i)
        text.charBox(i);

    if (size <= 4096) {
        QImage picture = sc::newBitmap(64, 32);
        sc::drawRichTextToBitmap(input, picture, {2, 2, 2, 2}, sc::kTextAlignCenter, true,
                                 sc::clRed, true);
    }
    return 0;
}
