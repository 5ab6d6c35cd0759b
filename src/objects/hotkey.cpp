// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/hotkey.h"

#include "common/bitmap.h"
#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/image_utils.h"
#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/rounding.h"
#include "common/text_utils.h"
#include "model/media_name.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Draws a keyboard shortcut as a row of key caps with plus pictures between them. A new style goes
// through loadStyle, which fills the two skins and the margins, then has layoutSize set the bounds
// and render paint into them. Both walk the same cap list and ask capWidth for each width, so the
// painted row fits the stored size. The caps, style and font size must be set before loadStyle
// runs, as the layout is worked out from them.
constexpr int kMinSize = 32;
constexpr int kPlainPlusSize = 16;

// Failure comes back as a null image, which loadStyle tests for both skins.
QImage loadSkin(const fs::path& file) {
    QImage picture;
    if (!loadBitmapFile(file.string(), picture))
        return {};
    return picture;
}

} // namespace

TKHotkey::TKHotkey(TKObjectScene& scene) : TKBase(scene) {
    setKind(kKindHotkey);
    setHasTransitions(1);
    setResizable(false);
    setMinSize(kMinSize, kMinSize);
    setShortcut(kHotkeyCtrl | 'S');
    const TProgramSettings& settings = scene.context().settings();
    m_style = settings.hotkeyStyle().empty() ? std::string("Classic") : settings.hotkeyStyle();
    const int32_t size = settings.hotkeySize();
    // A size outside 8 to 30 is replaced by 12, not moved to the nearest limit: 40 gives 12.
    m_fontSize = size >= 8 && size <= 30 ? size : 12;
    loadStyle();
}

TKBase* TKHotkey::clone(TKObjectScene& target) const {
    TKHotkey* copy = TKBase::construct<TKHotkey>(target);
    try {
        copy->assignFrom(*this);
        copy->setShortcut(m_shortcut);
        copy->m_fontSize = m_fontSize;
        copy->m_style = m_style;
        copy->loadStyle();
    } catch (...) {
        copy->deleteFromSlide();
        return nullptr;
    }
    if (scene().eventOwner() == this)
        target.setEventOwner(copy);
    return copy;
}

// ---- Values ---------------------------------------------------------------------------------

void TKHotkey::setShortcut(uint16_t shortcut) {
    m_shortcut = shortcut;
    m_keys = shortcutCaps(shortcut);
}

void TKHotkey::setStyle(const std::string& name) {
    if (name == m_style)
        return;
    m_style = name;
    loadStyle();
}

void TKHotkey::setFontSize(int32_t points) {
    if (points == m_fontSize)
        return;
    m_fontSize = points;
    layoutSize();
    render();
}

std::string TKHotkey::shortcutCaption() const {
    std::string text;
    for (const std::string& key : m_keys)
        text += (text.empty() ? "" : " + ") + key;
    return text;
}

fs::path TKHotkey::hotkeysFolder() const {
    return fs::path(scene().context().folders().hotkeysFolder);
}

std::vector<std::string> TKHotkey::styleNames(const std::string& folder) {
    std::vector<std::string> names = listFolderNames(folder, FolderListMode::Files, false, ".png");
    // A plus picture sits in the same folder as its key picture and would otherwise be listed as a
    // style of its own.
    std::erase_if(names, [](const std::string& n) { return n.find("plus") != std::string::npos; });
    return names;
}

void TKHotkey::loadStyle() {
    // The style is a name of the folder's own listing, never a path.
    const auto keyFile = resolveMediaName(hotkeysFolder(), m_style + ".png");
    if (!keyFile)
        return;
    // Read into a local first, so that an unreadable picture leaves the present skin in place.
    QImage key = loadSkin(*keyFile);
    if (key.isNull())
        return;
    m_keySkin = key;
    // Cleared so that the last style's plus does not stay on when the new style has none.
    m_plusSkin = QImage();
    if (const auto plusFile = resolveMediaName(hotkeysFolder(), m_style + "-plus.png"))
        m_plusSkin = loadSkin(*plusFile);
    if (m_plusSkin.isNull())
        m_plusSkin = newBitmap(kPlainPlusSize, kPlainPlusSize);
    m_margins = findSkinMargins(m_keySkin);
    layoutSize();
    render();
}

// ---- Layout and picture ---------------------------------------------------------------------

QFont TKHotkey::capFont() const {
    // The size is set in pixels, at least 1 because Qt refuses zero and below: 12 points give 16
    // pixels.
    QFont font(QStringLiteral("Tahoma"));
    // Points at 96 pixels per inch.
    font.setPixelSize(std::max(1, roundToInt(m_fontSize * 96.0 / 72.0)));
    return font;
}

int TKHotkey::capWidth(size_t i) const {
    const QFontMetrics metrics(capFont());
    const std::string& text = m_keys[i];
    // Short names take the width of a "W" cap.
    const QString label = text.size() <= 2 ? QStringLiteral("W") : QString::fromStdString(text);
    // A label 20 pixels wide takes 32, and margins of 6 and 6 with the 10 spare pixels make it 54;
    // a skin wider than that sets the width itself.
    return std::max(m_keySkin.width(), roundToInt(metrics.horizontalAdvance(label) * 1.6) +
                                           m_margins.left + m_margins.right + 10);
}

void TKHotkey::layoutSize() {
    const QFontMetrics metrics(capFont());
    int width = 0;
    int height = m_keySkin.height();
    for (size_t i = 0; i < m_keys.size(); ++i) {
        width += capWidth(i);
        height =
            std::max(height, m_margins.top + m_margins.bottom + roundToInt(metrics.height() * 1.4));
    }
    // Two caps have one gap, three have two. The test for an empty list keeps the unsigned size
    // from wrapping below zero.
    width += int(m_keys.size() > 0 ? m_keys.size() - 1 : 0) * m_plusSkin.width();
    ++width;
    ++height;
    const TFloatRect b = bounds();
    if (width != roundToInt(b.width()) || height != roundToInt(b.height()))
        storeBounds({b.left, b.top, b.left + float(width), b.top + float(height)});
}

void TKHotkey::render() {
    const int w = std::max(1, roundToInt(bounds().width()));
    const int h = std::max(1, roundToInt(bounds().height()));
    QImage picture = newBitmap(w, h);
    if (!m_keySkin.isNull() && !picture.isNull()) {
        const QColor ink = lowerAscii(m_style) == "dark" ? Qt::white : Qt::black;
        QPainter p(&picture);
        int x = 0;
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (i > 0) {
                // Centred in the height: a plus 16 high in a picture 40 high starts at row 12.
                p.drawImage(x, (h - m_plusSkin.height()) / 2, m_plusSkin);
                x += m_plusSkin.width();
            }
            const int cw = capWidth(i);
            QImage cap = newBitmap(cw, h);
            drawSkinScaled(cap, m_keySkin);
            {
                // This painter ends with its block, before cap is drawn into the row.
                QPainter c(&cap);
                c.setRenderHint(QPainter::TextAntialiasing);
                c.setFont(capFont());
                c.setPen(ink);
                const QFontMetrics metrics(capFont());
                // drawText takes the baseline, hence the ascent below the top margin. The 5 is
                // half of the 10 spare pixels in capWidth.
                c.drawText(m_margins.left + 5, m_margins.top + metrics.ascent(),
                           QString::fromStdString(m_keys[i]));
            }
            p.drawImage(x, 1, cap);
            x += cw;
        }
    }
    setImage(std::move(picture));
    TKBase::render();
}

} // namespace sc
