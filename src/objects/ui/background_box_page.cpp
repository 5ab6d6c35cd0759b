// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/background_box_page.h"

#include "common/colour_utils.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/gradient_presets.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/value_controls.h"

#include <QFrame>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Set by showInPopup and cleared by the page's destructor, so it does not dangle when something
// other than freeInstance deletes the page.
TBG2Frame* g_page = nullptr;

constexpr QRgb kCheckerDark = 0xFFB0B0B0;
constexpr QRgb kCheckerLight = 0xFFFFFFFF;

// 0x00BBGGRR shown, opaque 0xAARRGGBB reported.
TColor shownColour(uint32_t argb) {
    return rgbColor(int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF));
}

// The alpha is always 0xFF, whatever the box had: 0x80008BCE shown and reported comes back as
// 0xFF008BCE. Transparency lives in the separate opacity value.
uint32_t reportedColour(TColor colour) {
    return 0xFF000000u | uint32_t(redOf(colour)) << 16 | uint32_t(greenOf(colour)) << 8 |
           uint32_t(blueOf(colour));
}

TGaugePick* gauge(QWidget* parent, const char* prefix, const char* suffix, int max, int x, int y,
                  int w) {
    auto* g = new TGaugePick(parent);
    g->setPrefix(QString::fromLatin1(prefix));
    g->setSuffix(QString::fromLatin1(suffix));
    g->setMin(0);
    g->setMax(max);
    g->setGeometry(x, y, w, 28);
    return g;
}

TColorBtn* colourButton(QWidget* parent, const char* hint, int x, int y) {
    auto* b = new TColorBtn(parent);
    b->setToolTip(QString::fromLatin1(hint));
    b->setGeometry(x, y, 40, 22);
    return b;
}

QImage gradientGlyph() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QLinearGradient g(0, 2, 0, 14);
    g.setColorAt(0, QColor(250, 250, 250));
    g.setColorAt(1, QColor(40, 40, 40));
    p.fillRect(QRect(3, 2, 10, 12), g);
    p.setPen(QColor(90, 90, 90));
    // An outline drawn with a one-pixel pen covers one pixel more than the rectangle's size, so 9
    // x 11 frames the 10 x 12 fill exactly.
    p.drawRect(QRect(3, 2, 9, 11));
    return image;
}

} // namespace

// Rounds to the nearest percent, while percentToOpacity cuts off, so the two are not inverse: 128
// shows as 50, and 50 converts to 127. That is why values() takes the opacity from m_opacity and
// not from the gauge.
int TBG2Frame::opacityToPercent(int opacity) {
    return int(std::lround(double(opacity) / 255.0 * 100.0));
}

int TBG2Frame::percentToOpacity(int percent) {
    return percent * 255 / 100;
}

TBG2Frame::TBG2Frame(QWidget* parent) : TFrame(parent) {
    setObjectName(QStringLiteral("BG2Frame"));
    resize(kWidth, kHeight);

    cpLineColor = colourButton(this, "Border Color", 8, 8);
    gbLineSize = gauge(this, "Thickness", "", 10, 54, 5, 168);
    gbLineSize->setPosition(2);
    gbPadding = gauge(this, "Padding", "", 15, 54, 37, 168);
    gbPadding->setPosition(2);
    cpFillColor1 = colourButton(this, "Fill Color", 8, 72);
    btGradient = new TToolBtn(this);
    btGradient->setToolTip(QStringLiteral("Gradient - Vertical"));
    btGradient->setGlyph(gradientGlyph());
    btGradient->setGrouped(true);
    btGradient->setAllowAllUp(true);
    btGradient->setDown(true);
    btGradient->setGeometry(54, 72, 24, 22);
    cpFillColor2 = colourButton(this, "Fill Color", 82, 72);
    gbOpacity = gauge(this, "Opacity", "%", 100, 8, 101, 214);
    gbOpacity->setPosition(100);
    ckShadow = new TKCheckbox(this);
    ckShadow->setCaption(QStringLiteral("Drop Shadow"));
    ckShadow->setGeometry(8, 133, 214, 20);
    pfPreset = new TPopupForm(this);
    pfPreset->setToolTip(QStringLiteral("Presets"));
    pfPreset->setGeometry(8, 158, 214, 46);
    shapeLine = new QFrame(this);
    shapeLine->setFrameShape(QFrame::HLine);
    shapeLine->setFrameShadow(QFrame::Sunken);
    shapeLine->setGeometry(8, 210, 214, 2);
    ckApplyAll = new TKCheckbox(this);
    ckApplyAll->setCaption(QStringLiteral("Apply to all objects"));
    ckApplyAll->setGeometry(8, 216, 214, 20);

    // The gauges pass their position by reference, so the handlers must run inside the emit, while
    // that reference is valid.
    connect(gbLineSize, &TGaugePick::positionChange, this, &TBG2Frame::onLineSizeChange,
            Qt::DirectConnection);
    connect(gbPadding, &TGaugePick::positionChange, this, &TBG2Frame::onPaddingChange,
            Qt::DirectConnection);
    connect(gbOpacity, &TGaugePick::positionChange, this, &TBG2Frame::onOpacityChange,
            Qt::DirectConnection);
    for (TColorBtn* b : {cpLineColor, cpFillColor1, cpFillColor2})
        connect(b, &TColorBtn::colorSelected, this, &TBG2Frame::onColourSelected);
    connect(btGradient, &TToolBtn::clicked, this, &TBG2Frame::onGradientClick);
    connect(ckShadow, &TKCheckbox::clicked, this, &TBG2Frame::onShadowClick);
    connect(pfPreset, &TPopupForm::formPopupActivate, this, &TBG2Frame::onPresetOpen);
    connect(pfPreset, &TPopupForm::formPopupDeactivate, this, &TBG2Frame::onPresetClose);
}

// The test keeps a page created directly, outside showInPopup, from clearing the pointer to the
// shared one.
TBG2Frame::~TBG2Frame() {
    if (g_page == this)
        g_page = nullptr;
}

TBG2Frame* TBG2Frame::showInPopup(TPopupWindow& host, const TKTextBox& box, ChangeCallback onChange,
                                  const QString& applyAllCaption) {
    // The old page goes first, as g_page can hold only one. Pointers to it from an earlier call
    // are invalid from here on.
    freeInstance();
    g_page = new TBG2Frame();
    g_page->m_onChange = std::move(onChange);
    if (applyAllCaption.isEmpty()) {
        g_page->ckApplyAll->hide();
        g_page->shapeLine->hide();
        // The separator sits at 210, so the page becomes 209 high and ends just above it.
        g_page->resize(kWidth, g_page->shapeLine->y() - 1);
    } else {
        g_page->ckApplyAll->setCaption(applyAllCaption);
    }
    host.hostPage(g_page);
    g_page->load(box);
    return g_page;
}

TBG2Frame* TBG2Frame::instance() {
    return g_page;
}

void TBG2Frame::freeInstance() {
    // Does nothing without a page, since deleting a null pointer is allowed.
    delete g_page;
    g_page = nullptr;
}

void TBG2Frame::load(const TKTextBox& box) {
    // While the tag is 1, report() drops everything, so filling the controls cannot reach the
    // owner's callback as if the author had made the change.
    setTag(1);
    cpLineColor->setSelectedColor(shownColour(box.borderColor));
    gbLineSize->setPosition(box.borderSize);
    gbPadding->setPosition(box.padding);
    cpFillColor1->setSelectedColor(shownColour(box.fillColor1));
    cpFillColor2->setSelectedColor(shownColour(box.fillColor2));
    btGradient->setDown(box.gradient);
    m_opacity = std::clamp(box.opacity, 0, 255);
    gbOpacity->setPosition(opacityToPercent(m_opacity));
    ckShadow->setChecked(box.shadow);
    drawPreview();
    setTag(0);
}

TKTextBox TBG2Frame::values() const {
    TKTextBox box;
    box.borderColor = reportedColour(cpLineColor->selectedColor());
    box.borderSize = gbLineSize->position();
    box.padding = gbPadding->position();
    box.gradient = btGradient->down();
    box.fillColor1 = reportedColour(cpFillColor1->selectedColor());
    box.fillColor2 = reportedColour(cpFillColor2->selectedColor());
    box.opacity = m_opacity;
    box.shadow = ckShadow->checked();
    return box;
}

bool TBG2Frame::applyToAll() const {
    // Qt counts a widget as visible only while its ancestors are too, so besides a check box
    // hidden for want of a caption, a hidden page also answers false.
    return ckApplyAll->isVisible() && ckApplyAll->checked();
}

void TBG2Frame::report(const TKTextBox& box) {
    // Silent while the page is being filled and while the presets popup is open, both marked by
    // tag 1.
    if (tag() == 1 || !m_onChange)
        return;
    m_onChange(box);
}

void TBG2Frame::report() {
    report(values());
}

// A gauge takes its new position after its handler: the handlers report
// and draw the values with that position put in.
void TBG2Frame::onLineSizeChange(int& position) {
    // values() still reads the old position from the gauge here, hence the replacement in the
    // copy.
    TKTextBox box = values();
    box.borderSize = position;
    report(box);
    drawPreview(box, percentToOpacity(gbOpacity->position()));
}

void TBG2Frame::onPaddingChange(int& position) {
    TKTextBox box = values();
    box.padding = position;
    report(box);
    drawPreview(box, percentToOpacity(gbOpacity->position()));
}

void TBG2Frame::onOpacityChange(int& position) {
    // Stored before values() is called, which reads m_opacity, so this handler has nothing to
    // replace in the copy.
    m_opacity = percentToOpacity(std::clamp(position, 0, 100));
    const TKTextBox box = values();
    report(box);
    drawPreview(box, m_opacity);
}

void TBG2Frame::onColourSelected() {
    report();
    drawPreview();
}

void TBG2Frame::onGradientClick() {
    report();
    drawPreview();
}

void TBG2Frame::onShadowClick() {
    // The preview does not draw the shadow, so there is nothing to redraw.
    report();
}

void TBG2Frame::applyPreset(QRgb top, QRgb bottom) {
    cpFillColor1->setSelectedColor(shownColour(top));
    cpFillColor2->setSelectedColor(shownColour(bottom));
    // Alpha is left out of the comparison. A pair of equal colours leaves the gradient button as
    // it was and does not switch it off.
    if ((top & 0xFFFFFF) != (bottom & 0xFFFFFF))
        btGradient->setDown(true);
    // One report carries both fills and the gradient, so the owner does not see a half-applied
    // preset.
    report();
    drawPreview();
}

void TBG2Frame::onPresetOpen(TPopupWindow* popup) {
    if (!popup)
        return;
    // Holds back reports for as long as the presets are open; onPresetClose lifts this.
    setTag(1);
    delete m_presets.data();
    m_presets = new TGradientsFrame();
    // Choosing a preset only closes the popup. The colours are picked up in onPresetClose, which
    // therefore handles a choice and a dismissal alike.
    m_presets->onChosen = [popup] { popup->close(); };
    popup->hostPage(m_presets);
}

void TBG2Frame::onPresetClose(TPopupWindow*) {
    // Must come before applyPreset, whose report would otherwise be dropped.
    setTag(0);
    if (m_presets && m_presets->chosen())
        applyPreset(m_presets->firstColour().rgb(), m_presets->secondColour().rgb());
    // Deleted only after its colours are read. The QPointer turns null with it, so a repeated
    // close finds no page and applies nothing.
    delete m_presets.data();
}

void TBG2Frame::drawPreview() {
    // The alpha comes from the gauge's whole percent, so a stored opacity of 128 is previewed with
    // 127.
    drawPreview(values(), percentToOpacity(gbOpacity->position()));
}

// Paints in layers: checkerboard, fill blended over it, border, then the dashed text area. The
// border and dashes ignore the opacity, so they stay visible at 0 percent.
void TBG2Frame::drawPreview(const TKTextBox& box, int alpha) {
    // The floor of 1 keeps the picture valid on a tiny button and keeps h from being 0 in the
    // gradient's division. The button's initial 214 x 46 gives 204 x 38.
    const int w = std::max(pfPreset->width() - 10, 1);
    const int h = std::max(pfPreset->height() - 8, 1);
    QImage picture(w, h, QImage::Format_ARGB32);
    for (int row = 0; row <= h / 8; ++row)
        for (int col = 0; col <= w / 8; ++col) {
            const QRgb c = (col % 2) == (row % 2) ? kCheckerDark : kCheckerLight;
            for (int y = row * 8; y < std::min(h, row * 8 + 8); ++y)
                for (int x = col * 8; x < std::min(w, col * 8 + 8); ++x)
                    picture.setPixel(x, y, c);
        }
    auto blend = [alpha](QRgb under, QRgb over) {
        // Weighted average of the two channels: black over a white square at alpha 127 gives 255 *
        // 128 / 255 = 128. Alpha 0 leaves the checkerboard, 255 only the fill.
        auto mix = [alpha](int a, int b) { return (b * alpha + a * (255 - alpha)) / 255; };
        return qRgb(mix(qRed(under), qRed(over)), mix(qGreen(under), qGreen(over)),
                    mix(qBlue(under), qBlue(over)));
    };
    for (int y = 0; y < h; ++y) {
        QRgb fill = box.fillColor1;
        if (box.gradient) {
            const int weight = y * 256 / h;
            auto mix = [weight](int a, int b) { return (a * (256 - weight) + b * weight) >> 8; };
            fill = qRgb(mix(qRed(box.fillColor1), qRed(box.fillColor2)),
                        mix(qGreen(box.fillColor1), qGreen(box.fillColor2)),
                        mix(qBlue(box.fillColor1), qBlue(box.fillColor2)));
        }
        for (int x = 0; x < w; ++x)
            picture.setPixel(x, y, blend(picture.pixel(x, y), fill));
    }
    QRect r(0, 0, w, h);
    // Draws one ring per pixel of thickness and shrinks the rectangle after each, so r ends up as
    // the area inside the border. A border thicker than the picture stops when no area is left.
    for (int i = 0; i < box.borderSize && r.width() > 0 && r.height() > 0; ++i) {
        for (int x = r.left(); x <= r.right(); ++x) {
            picture.setPixel(x, r.top(), box.borderColor);
            picture.setPixel(x, r.bottom(), box.borderColor);
        }
        for (int y = r.top(); y <= r.bottom(); ++y) {
            picture.setPixel(r.left(), y, box.borderColor);
            picture.setPixel(r.right(), y, box.borderColor);
        }
        r.adjust(1, 1, -1, -1);
    }
    if (box.padding > 0) {
        // From 204 x 38, a border of 4 leaves 196 x 30 and a padding of 6 then leaves 184 x 18. A
        // padding of 15 would use up the height, and no dashes are drawn.
        r.adjust(box.padding, box.padding, -box.padding, -box.padding);
        if (r.width() > 0 && r.height() > 0) {
            // Three black, three white: where the text goes.
            int step = 0;
            auto dash = [&](int x, int y) {
                picture.setPixel(x, y, (step++ / 3) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
            };
            // The four loops go clockwise and share one step counter, so the dashes run on around
            // the corners. Each later side starts one pixel past the corner already drawn, which
            // keeps the pattern from slipping.
            for (int x = r.left(); x <= r.right(); ++x)
                dash(x, r.top());
            for (int y = r.top() + 1; y <= r.bottom(); ++y)
                dash(r.right(), y);
            for (int x = r.right() - 1; x >= r.left(); --x)
                dash(x, r.bottom());
            for (int y = r.bottom() - 1; y > r.top(); --y)
                dash(r.left(), y);
        }
    }
    m_preview = picture;
    pfPreset->setLeftGlyph(m_preview);
    pfPreset->update();
}

} // namespace sc
