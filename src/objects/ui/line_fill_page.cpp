// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/line_fill_page.h"

#include "common/colour_utils.h"
#include "common/rounding.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/value_controls.h"

#include <QFont>
#include <QFrame>
#include <QPainter>
#include <algorithm>

namespace sc {

namespace {

// Lets border and fill settings be edited in a popup and hands them back together through a
// callback. showInPopup() builds, loads and hosts the page while its tag is 1, which keeps the
// handlers silent; setting the tag to 0 starts the reporting. Colour, width, opacity and erase
// changes then end in report(), which reads values() afresh. Opacity exists twice, as a percent on
// the gauge and as an alpha in m_opacity, and the alpha is what gets reported.
constexpr int kSeparatorY = 96;

// A rubber crossed out: the border and the fill go away.
QImage eraseGlyph() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(QColor(240, 150, 150));
    p.drawRoundedRect(QRectF(2.5, 5.5, 11, 6), 1.5, 1.5);
    p.setPen(QPen(QColor(200, 40, 40), 1.6));
    p.drawLine(QPointF(3, 14), QPointF(13, 2));
    return image;
}

TColorBtn* colourButton(QWidget* parent, const char* hint, TColorBtnStyle style, int x, int y) {
    auto* b = new TColorBtn(parent);
    b->setToolTip(QString::fromLatin1(hint));
    b->setStyle(style);
    b->setAllowTransparent(false);
    b->setGeometry(x, y, 40, 22);
    return b;
}

TGaugePick* gauge(QWidget* parent, const char* prefix, const char* suffix, int max, int x, int y) {
    auto* g = new TGaugePick(parent);
    g->setPrefix(QString::fromLatin1(prefix));
    g->setSuffix(QString::fromLatin1(suffix));
    g->setMin(0);
    g->setMax(max);
    g->setGeometry(x, y, 110, 30);
    return g;
}

// The way back is not exact: alpha 128 gives 50.2, shown as 50, while 50 percent gives alpha 127.
// That is why the alpha is kept apart from the gauge.
int percentOf(int alpha) {
    return roundToInt(double(alpha) / 255.0 * 100.0);
}

} // namespace

TBG1Frame::TBG1Frame(QWidget* parent) : TFrame(parent) {
    setObjectName(QStringLiteral("BG1Frame"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(kWidth, kHeight);

    cpLineColor = colourButton(this, "Border Color", TColorBtnStyle::csPen, 6, 8);
    gbLineSize = gauge(this, "Border Width  ", "", 10, 48, 2);
    cpFillColor = colourButton(this, "Fill Color", TColorBtnStyle::csFill, 6, 42);
    gbOpacity = gauge(this, "Opacity", "%", 100, 48, 36);

    btErase = new TToolBtn(this);
    btErase->setToolTip(QStringLiteral("Erase"));
    btErase->setGlyph(eraseGlyph());
    btErase->setGeometry(6, 70, 24, 22);
    btErase->hide();

    ckFillOuterArea = new TKCheckbox(this);
    ckFillOuterArea->setCaption(QStringLiteral("Fill outer area"));
    ckFillOuterArea->setGeometry(36, 72, 120, 20);
    // Stays hidden until showFillOuterArea() is called.
    ckFillOuterArea->hide();

    shapeLine = new QFrame(this);
    shapeLine->setFrameShape(QFrame::HLine);
    shapeLine->setFrameShadow(QFrame::Sunken);
    shapeLine->setGeometry(4, kSeparatorY, kWidth - 8, 2);

    ckApplyAll = new TKCheckbox(this);
    ckApplyAll->setCaption(QStringLiteral("Apply to all objects"));
    ckApplyAll->setGeometry(6, kSeparatorY + 4, kWidth - 12, 20);

    connect(cpLineColor, &TColorBtn::colorSelected, this, &TBG1Frame::report);
    connect(cpFillColor, &TColorBtn::colorSelected, this, &TBG1Frame::report);
    // The signal passes its value by reference, so the handler has to run inside the emission,
    // while that reference is valid.
    connect(
        gbLineSize, &TGaugePick::positionChange, this, [this](int&) { report(); },
        Qt::DirectConnection);
    connect(gbOpacity, &TGaugePick::positionChange, this, &TBG1Frame::onOpacityChange,
            Qt::DirectConnection);
    connect(btErase, &TToolBtn::clicked, this, &TBG1Frame::onErase);
    connect(ckFillOuterArea, &TKCheckbox::clicked, this, [this] {
        if (tag() != 1)
            emit fillOuterAreaClicked(ckFillOuterArea->checked());
    });
}

TBG1Frame* TBG1Frame::showInPopup(TPopupWindow& host, const QString& applyCaption, bool showErase,
                                  Callback callback, const TLineFillValues& values) {
    auto* page = new TBG1Frame();
    // Must come before load(), so that filling the controls cannot call the callback with
    // half-loaded values.
    page->setTag(1);
    page->m_callback = std::move(callback);
    page->btErase->setVisible(showErase);
    page->load(values);
    if (applyCaption.isEmpty()) {
        page->ckApplyAll->hide();
        page->shapeLine->hide();
        // A height of 95 ends just above the separator at 96. The resize has to precede
        // hostPage(), since the host takes its size from the page.
        page->resize(kWidth, kSeparatorY - 1);
    } else {
        page->ckApplyAll->setCaption(applyCaption);
    }
    host.hostPage(page);
    page->setTag(0);
    return page;
}

// Restores the previous tag instead of writing 0, so a call made while the page is already muted
// does not unmute it.
void TBG1Frame::showFillOuterArea(bool on) {
    const int saved = tag();
    setTag(1);
    ckFillOuterArea->setChecked(on);
    ckFillOuterArea->show();
    setTag(saved);
}

void TBG1Frame::load(const TLineFillValues& values) {
    cpLineColor->setSelectedColor(argbToColor(values.borderColor));
    cpFillColor->setSelectedColor(argbToColor(values.fillColor));
    gbLineSize->setPosition(values.lineSize);
    // The clamped alpha is stored as given, not recomputed from the gauge, so opening the page and
    // changing only a colour leaves the opacity untouched.
    m_opacity = std::clamp(values.opacity, 0, 255);
    gbOpacity->setPosition(percentOf(m_opacity));
}

TLineFillValues TBG1Frame::values() const {
    TLineFillValues v;
    // Both colours are returned with alpha 255; transparency travels in the opacity field alone.
    v.borderColor = colorToArgb(cpLineColor->selectedColor(), 255);
    v.lineSize = gbLineSize->position();
    v.opacity = m_opacity;
    v.fillColor = colorToArgb(cpFillColor->selectedColor(), 255);
    return v;
}

bool TBG1Frame::applyToAll() const {
    // isVisibleTo() tests whether the box was hidden within the page, so the answer holds even
    // when the popup itself is no longer on screen. A box cut off the page never counts as
    // checked.
    return ckApplyAll->isVisibleTo(this) && ckApplyAll->checked();
}

bool TBG1Frame::fillOuterArea() const {
    return ckFillOuterArea->checked();
}

void TBG1Frame::report() {
    if (tag() == 1 || !m_callback)
        return;
    m_callback(values());
}

void TBG1Frame::onOpacityChange(int& position) {
    if (tag() == 1)
        return;
    // Whole-number division rounds down: 50 gives 12750 / 100 = 127, and 33 gives 84, which
    // percentOf() shows as 33 again.
    m_opacity = std::clamp(position, 0, 100) * 255 / 100;
    report();
}

void TBG1Frame::onErase() {
    if (tag() == 1)
        return;
    // Erasing sets width and opacity to zero and leaves the colours alone. m_opacity is cleared
    // explicitly, so the final report carries 0 whether or not the gauge signals a move made by
    // code.
    gbLineSize->setPosition(0);
    gbOpacity->setPosition(0);
    m_opacity = 0;
    report();
}

} // namespace sc
