// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/zoom_area_frame.h"

#include "common/colour_utils.h"
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/control_glyphs.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/value_controls.h"
#include "model/slide.h"
#include "objects/ui/apply_to_all.h"
#include "objects/ui/object_pages.h"
#include "objects/zoom_area.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace sc {

namespace {

// Edits a zoom area from a property bar and from a style page shown in a popup. The page's
// controls write straight into the zoom area and emit changed, which the bar turns into a modified
// mark on the project. Border width and glow go through resized, which fits the bounds to the new
// picture. The bar's m_loading flag keeps the filling of its own controls from counting as an
// edit. When the popup closes, the bar stores the style as the last one used and, if the box is
// checked, copies it to the other zoom areas.
const QString kApplyCaption = QStringLiteral("Apply to all zoom areas");

// A magnifier over a framed rectangle.
QImage zoomGlyph(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes are laid out on a 16-unit grid and scaled to the asked size: the factor is 1 for
    // 16 pixels and 2 for 32.
    const double s = size / 16.0;
    p.scale(s, s);
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.setBrush(QColor(255, 255, 255, 180));
    p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
    p.setPen(QPen(QColor(40, 40, 40), 2.2));
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    return image;
}

// A dot that is filled while live mode is on.
QImage liveGlyph() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(QColor(220, 40, 40));
    p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
    return image;
}

// A dashed rectangle: the source.
QImage sourceGlyph() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QPen pen(QColor(30, 110, 200), 1.0, Qt::DashLine);
    p.setPen(pen);
    p.drawRect(QRectF(2.5, 3.5, 11, 9));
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

TKCheckbox* checkbox(QWidget* parent, const char* caption, int x, int y) {
    auto* c = new TKCheckbox(parent);
    c->setCaption(QString::fromLatin1(caption));
    c->setGeometry(x, y, 60, 20);
    return c;
}

uint32_t argbOf(const TColorBtn* b) {
    return colorToArgb(b->selectedColor());
}

} // namespace

// ---- Style page -----------------------------------------------------------------------------

TZoomBackFrame::TZoomBackFrame(QWidget* parent) : TFrame(parent) {
    setObjectName(QStringLiteral("ZoomBackFrame"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(kWidth, kHeight);

    clbBorderColor = colourButton(this, "Border Color", TColorBtnStyle::csPen, 6, 8);
    gpBorderSize = gauge(this, "Border Width  ", "", kZoomMaxBorderWidth, 48, 2);
    clbOuterColor = colourButton(this, "Outer Color", TColorBtnStyle::csFill, 6, 42);
    gpOuterOpacity = gauge(this, "Opacity", "%", 100, 48, 36);
    ckGlow = checkbox(this, "Glow", 6, 76);
    clbGlowColor = colourButton(this, "Color", TColorBtnStyle::csFill, 90, 75);
    ckSourceCover = checkbox(this, "Cover", 6, 108);
    clbSourceColor = colourButton(this, "Color", TColorBtnStyle::csFill, 90, 107);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(4, 140, kWidth - 8, 2);
    ckApplyAll = new TKCheckbox(this);
    ckApplyAll->setCaption(kApplyCaption);
    ckApplyAll->setGeometry(6, 150, kWidth - 12, 20);

    connect(clbBorderColor, &TColorBtn::colorSelected, this, [this] {
        if (!m_zoom)
            return;
        m_zoom->setBorderColor(argbOf(clbBorderColor));
        // A new colour leaves the bounds alone, so the bitmap is rebuilt in place without the
        // recentring that resized does.
        m_zoom->rebuildBitmap();
        m_zoom->refresh();
        repaintAndTell();
    });
    connect(clbGlowColor, &TColorBtn::colorSelected, this, [this] {
        if (!m_zoom)
            return;
        m_zoom->setGlowColor(argbOf(clbGlowColor));
        m_zoom->rebuildBitmap();
        m_zoom->refresh();
        repaintAndTell();
    });
    // The position is passed by reference, so the slot has to run directly inside the emit, while
    // the referenced int still exists.
    connect(
        gpBorderSize, &TGaugePick::positionChange, this,
        [this](int& position) {
            if (!m_zoom)
                return;
            m_zoom->setBorderWidth(position);
            resized();
        },
        Qt::DirectConnection);
    connect(ckGlow, &TKCheckbox::clicked, this, [this] {
        if (!m_zoom)
            return;
        m_zoom->setGlow(ckGlow->checked());
        resized();
    });
    // Outer colour, opacity and cover are followed by a repaint only; the zoom area's bitmap is
    // not rebuilt for them.
    connect(clbOuterColor, &TColorBtn::colorSelected, this, [this] {
        if (!m_zoom)
            return;
        m_zoom->setOuterColor(argbOf(clbOuterColor));
        repaintAndTell();
    });
    connect(
        gpOuterOpacity, &TGaugePick::positionChange, this,
        [this](int& position) {
            if (!m_zoom)
                return;
            // Percent becomes an alpha value in integer arithmetic, rounded down: 0 gives 0, 50
            // gives 127 and 100 gives 255.
            m_zoom->setOuterOpacity(position * 255 / 100);
            repaintAndTell();
        },
        Qt::DirectConnection);
    connect(ckSourceCover, &TKCheckbox::clicked, this, [this] {
        if (!m_zoom)
            return;
        m_zoom->setCover(ckSourceCover->checked());
        repaintAndTell();
    });
    connect(clbSourceColor, &TColorBtn::colorSelected, this, [this] {
        if (!m_zoom)
            return;
        m_zoom->setCoverColor(argbOf(clbSourceColor));
        repaintAndTell();
    });
}

TZoomBackFrame* TZoomBackFrame::showInPopup(TPopupWindow& host, TKZoomArea& zoom) {
    auto* page = new TZoomBackFrame();
    // Set before load, which reads the zoom area without a check. Until this line the page's
    // handlers find null and return.
    page->m_zoom = &zoom;
    host.hostPage(page);
    page->load();
    return page;
}

void TZoomBackFrame::load() {
    setTag(1);
    clbBorderColor->setSelectedColor(argbToColor(m_zoom->borderColor()));
    gpBorderSize->setPosition(m_zoom->borderWidth());
    clbOuterColor->setSelectedColor(argbToColor(m_zoom->outerColor()));
    // The reverse of the opacity handler, also rounded down: an alpha of 255 shows as 100 and 128
    // as 50.
    gpOuterOpacity->setPosition(m_zoom->outerOpacity() * 100 / 255);
    ckGlow->setChecked(m_zoom->glow());
    clbGlowColor->setSelectedColor(argbToColor(m_zoom->glowColor()));
    ckSourceCover->setChecked(m_zoom->cover());
    clbSourceColor->setSelectedColor(argbToColor(m_zoom->coverColor()));
    // As the glow box would: the picture is rebuilt once for the page.
    m_zoom->setGlow(ckGlow->checked());
    resized();
    setTag(0);
}

bool TZoomBackFrame::applyToAll() const {
    return ckApplyAll->checked();
}

void TZoomBackFrame::resized() {
    // The centre has to be taken before the rebuild, because the bounds are then derived from the
    // new image's size. Bounds from 100 to 200 have their centre at 150, so a new width of 120
    // gives 90 to 210.
    const TFloatRect b = m_zoom->bounds();
    const float cx = (b.left + b.right) / 2.0f, cy = (b.top + b.bottom) / 2.0f;
    m_zoom->rebuildBitmap();
    const float w = float(m_zoom->image().width()), h = float(m_zoom->image().height());
    m_zoom->setBounds({cx - w / 2.0f, cy - h / 2.0f, cx + w / 2.0f, cy + h / 2.0f});
    m_zoom->refresh();
    repaintAndTell();
}

// Needs m_zoom set. The handlers check it before they come here, and load runs only after
// showInPopup has assigned it.
void TZoomBackFrame::repaintAndTell() {
    m_zoom->scene().repaintCanvas();
    emit changed();
}

// ---- Property frame -------------------------------------------------------------------------

TZoomAreaFrame::TZoomAreaFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ZoomAreaFrame"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(kWidth, kHeight);

    imZoom = new QLabel(this);
    imZoom->setPixmap(QPixmap::fromImage(zoomGlyph(16)));
    imZoom->setGeometry(6, 7, 16, 16);

    edName = new QLineEdit(this);
    // Set before textChanged is connected and while m_zoom is still null, so this text renames
    // nothing.
    edName->setText(QStringLiteral("ZoomArea 1"));
    edName->setToolTip(QStringLiteral("Set project name"));
    edName->setGeometry(28, 4, 130, 22);

    // The first lambda reads m_zoom at each call, so the popup gets the zoom area of a later
    // setZoom and not the one current at construction.
    pfPosition = makePositionPopup(
        this, 164, 3, [this]() -> TKBase* { return m_zoom; }, [this] { markModified(); });
    pfPosition->setObjectName(QStringLiteral("pfPosition"));

    btSource = new TToolBtn(this);
    btSource->setObjectName(QStringLiteral("btSource"));
    btSource->setToolTip(QStringLiteral("Source"));
    btSource->setGlyph(sourceGlyph());
    btSource->setGeometry(220, 3, 26, 24);

    pfStyle = new TPopupForm(this);
    pfStyle->setObjectName(QStringLiteral("pfStyle"));
    pfStyle->setToolTip(QStringLiteral("Style"));
    pfStyle->setCaption(QStringLiteral("Style"));
    pfStyle->setGeometry(252, 3, 70, 24);

    btLive = new TToolBtn(this);
    btLive->setObjectName(QStringLiteral("btLive"));
    btLive->setToolTip(QStringLiteral("Live"));
    btLive->setGlyph(liveGlyph());
    // Grouped but allowed up, the button works as a toggle of its own, and its down state is what
    // liveToggled receives.
    btLive->setGrouped(true);
    btLive->setAllowAllUp(true);
    btLive->setGeometry(328, 3, 26, 24);

    for (TPopupForm* popup : {pfStyle, pfPosition})
        popup->setRightGlyph(controlGlyph(ControlGlyph::DropDownArrow));

    connect(edName, &QLineEdit::textChanged, this, [this](const QString& text) {
        // setZoom fills the name box with m_loading set. Without this check, merely showing a zoom
        // area would mark its project modified.
        if (m_loading || !m_zoom)
            return;
        m_zoom->setName(text.toStdString());
        emit timelineRefreshRequested();
        markModified();
    });
    connect(btSource, &TToolBtn::clicked, this, [this] { pickSource(); });
    connect(btLive, &TToolBtn::clicked, this, [this] {
        if (!m_loading)
            liveToggled(btLive->down());
    });
    connect(pfStyle, &TPopupForm::formPopupActivate, this, &TZoomAreaFrame::onStyleActivate);
    connect(pfStyle, &TPopupForm::formPopupDeactivate, this, [this] { onStyleDeactivate(); });
}

TZoomAreaFrame::~TZoomAreaFrame() {
    // The page may already have gone with its popup. The QPointer is null in that case, and
    // deleting null does nothing.
    delete m_stylePage.data();
}

TZoomAreaFrame* TZoomAreaFrame::createFor(QWidget* panel, TKZoomArea& zoom) {
    if (panel)
        qDeleteAll(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* frame = new TZoomAreaFrame(panel);
    frame->setZoom(&zoom);
    frame->show();
    return frame;
}

void TZoomAreaFrame::setZoom(TKZoomArea* zoom) {
    m_loading = true;
    m_zoom = zoom;
    // With null the frame is disabled and its controls keep what they last showed.
    setEnabled(zoom != nullptr);
    if (zoom) {
        btLive->setDown(zoom->live());
        // A zoom area with an event owner gets no live button, so its live mode cannot be switched
        // from this frame.
        btLive->setVisible(zoom->eventOwner() == nullptr);
        edName->setText(QString::fromStdString(zoom->name()));
    }
    m_loading = false;
}

void TZoomAreaFrame::markModified() {
    if (!m_zoom)
        return;
    markObjectProjectModified(*m_zoom);
    emit projectModified();
}

bool TZoomAreaFrame::pickSource() {
    // The picker is a hook set by installZoomAreaDialogs; while it is empty the source button has
    // no effect.
    if (!m_zoom || !zoomSourcePicker())
        return false;
    const QImage picture = zoomPickerPicture(*m_zoom);
    if (picture.isNull())
        return false;
    // This copy is the picker's starting selection and also receives its answer, so a cancelled
    // dialog leaves the zoom area as it was.
    PixelRect rect = m_zoom->sourceRect();
    if (!zoomSourcePicker()(picture, rect))
        return false;
    // Confirming the same rectangle is no change: nothing is rebuilt and the project is not
    // marked.
    if (rect == m_zoom->sourceRect())
        return false;
    m_zoom->setSourceRect(rect);
    // The order matters: the bitmap is made from the new source, then uploaded, and only then does
    // the repaint show it.
    m_zoom->rebuildBitmap();
    m_zoom->uploadImage();
    m_zoom->scene().repaintCanvas();
    // A new source is stored with the project like any other change.
    markModified();
    return true;
}

void TZoomAreaFrame::liveToggled(bool down) {
    if (!m_zoom || down == m_zoom->live())
        return;
    m_zoom->setLive(down);
    // The upload is skipped when updateZoomImage returns false. The repaint and the modified mark
    // follow either way, since the mode itself has changed.
    if (m_zoom->updateZoomImage())
        m_zoom->uploadImage();
    m_zoom->scene().repaintCanvas();
    markModified();
}

void TZoomAreaFrame::onStyleActivate(TPopupWindow* popup) {
    if (!m_zoom || !popup)
        return;
    delete m_stylePage.data();
    // The page loads inside showInPopup and emits changed before the connection below exists, so
    // that signal does not reach this frame. The explicit markModified at the end stands in for
    // it.
    m_stylePage = TZoomBackFrame::showInPopup(*popup, *m_zoom);
    connect(m_stylePage, &TZoomBackFrame::changed, this, [this] { markModified(); });
    markModified();
}

void TZoomAreaFrame::onStyleDeactivate() {
    TZoomBackFrame* page = m_stylePage.data();
    if (!m_zoom || !page)
        return;
    // The style is remembered at every close that still has a page, whether or not the
    // apply-to-all box is checked.
    storeLastZoomStyle(programSettings(), m_zoom->style());
    if (page->applyToAll()) {
        applyStyleToAll(*m_zoom);
        notifyStaleThumbnails(*m_zoom);
        emit thumbnailsChanged();
        markModified();
    }
    // This runs inside the popup's deactivate signal, so the page is freed later from the event
    // loop. Clearing the pointer at once makes a second deactivate find no page.
    page->deleteLater();
    m_stylePage = nullptr;
}

bool TZoomAreaFrame::applyStyleToAll(TKZoomArea& source) {
    // The values are held in locals for the whole pass, so each zoom area is compared with, and
    // given, the same ones.
    const TKZoomStyle style = source.style();
    const bool cover = source.cover();
    const uint32_t coverColor = source.coverColor();
    return applyToAllOfKind<TKZoomArea>(source, kApplyCaption, [&](TKZoomArea& zoom) {
        if (&zoom == &source)
            return false;
        // A zoom area that already matches is left alone, which saves its rebuild and upload; true
        // is returned only for one that was changed.
        if (zoom.style() == style && zoom.cover() == cover && zoom.coverColor() == coverColor)
            return false;
        zoom.setStyle(style);
        zoom.setCover(cover);
        zoom.setCoverColor(coverColor);
        zoom.rebuildBitmap();
        zoom.uploadImage();
        return true;
    });
}

} // namespace sc
