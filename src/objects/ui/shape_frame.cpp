// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/shape_frame.h"

#include "common/program_settings.h"
#include "common/ui/control_glyphs.h"
#include "model/project.h"
#include "model/slide.h"
#include "objects/shape.h"
#include "objects/ui/apply_to_all.h"
#include "objects/ui/line_fill_page.h"
#include "objects/ui/object_pages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace sc {

namespace {

// The type's icon: a framed, half-filled rectangle or ellipse.
QImage typeGlyph(uint8_t type) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.4));
    p.setBrush(QColor(30, 120, 210, 140));
    // With the 1.4 wide pen the outline reaches from 0.8 to 15.2 across, so it stays inside the 16
    // pixel image.
    const QRectF box(1.5, 3.5, 13, 9);
    if (type == kShapeEllipse)
        p.drawEllipse(box);
    else
        p.drawRect(box);
    return image;
}

QString applyCaption(const TKShape& shape) {
    return shape.shapeType() == kShapeEllipse ? QStringLiteral("Apply to all ellipses")
                                              : QStringLiteral("Apply to all rectangles");
}

// Null when the shape's scene is not a slide, so callers have to test the result before they ask
// for the project.
TKSlide* slideOf(const TKShape& shape) {
    return dynamic_cast<TKSlide*>(&shape.scene());
}

} // namespace

TShapeForm::TShapeForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ShapeForm"));
    resize(kWidth, kHeight);

    imType = new QLabel(this);
    imType->setGeometry(6, 7, 16, 16);

    edName = new QLineEdit(this);
    // Set before textChanged is connected below, so this placeholder text reaches no handler.
    edName->setText(QStringLiteral("Rectangle 1"));
    edName->setGeometry(28, 4, 130, 22);

    pfBack = new TPopupForm(this);
    pfBack->setObjectName(QStringLiteral("pfBack"));
    pfBack->setToolTip(QStringLiteral("Style"));
    pfBack->setCaption(QStringLiteral("Style"));
    pfBack->setGeometry(164, 3, 70, 24);

    // The position page belongs to the scene editor, which plugs it in.
    pfPosition = makePositionPopup(
        this, 240, 3, [this]() -> TKBase* { return m_shape; }, [this] { markModified(); });
    pfPosition->setObjectName(QStringLiteral("pfPosition"));

    for (TPopupForm* popup : {pfBack, pfPosition})
        popup->setRightGlyph(controlGlyph(ControlGlyph::DropDownArrow));

    // setText() emits textChanged as well as typing does. m_loading tells the two apart, so
    // showing a shape neither renames it nor marks the project modified.
    connect(edName, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_loading || !m_shape)
            return;
        m_shape->setName(text.toStdString());
        markModified();
    });
    connect(pfBack, &TPopupForm::formPopupActivate, this, &TShapeForm::onStyleActivate);
    connect(pfBack, &TPopupForm::formPopupDeactivate, this, [this] { onStyleDeactivate(); });
}

// The style page is built into the popup window, so the frame frees it here itself. The QPointer
// is null if the popup has already destroyed it, and deleting null does nothing.
TShapeForm::~TShapeForm() {
    delete m_stylePage.data();
}

TBG1Frame* TShapeForm::stylePage() const {
    return m_stylePage.data();
}

TShapeForm* TShapeForm::createFor(QWidget* panel, TKShape& shape) {
    // The old children are deleted at once, an earlier frame included, so this must not run from a
    // signal handler of a control inside the panel.
    if (panel)
        qDeleteAll(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* frame = new TShapeForm(panel);
    frame->setShape(&shape);
    frame->show();
    return frame;
}

void TShapeForm::setShape(TKShape* shape) {
    m_loading = true;
    m_shape = shape;
    // A null shape disables the frame and leaves the last icon and name showing; the handlers then
    // return early because m_shape is null.
    setEnabled(shape != nullptr);
    if (shape) {
        imType->setPixmap(QPixmap::fromImage(typeGlyph(shape->shapeType())));
        edName->setText(QString::fromStdString(shape->name()));
    }
    m_loading = false;
}

void TShapeForm::markModified() {
    if (!m_shape)
        return;
    if (TKSlide* slide = slideOf(*m_shape))
        slide->owner().projectModified();
    emit projectModified();
}

// ---- Style popup ------------------------------------------------------------------------------

void TShapeForm::onStyleActivate(TPopupWindow* popup) {
    if (!m_shape || !popup)
        return;
    // Drops a page left from an earlier opening, so there is one page at most.
    delete m_stylePage.data();
    const TKShapeStyle& s = m_shape->style();
    m_stylePage = TBG1Frame::showInPopup(*popup, applyCaption(*m_shape), false,
                                         [this](const TLineFillValues& v) { onStyleChange(v); },
                                         {s.borderColor, s.lineSize, s.opacity, s.fillColor});
    // The outer-area flag is not among the line/fill values passed above, so it is set and
    // reported separately.
    m_stylePage->showFillOuterArea(s.fillOuterArea);
    connect(m_stylePage, &TBG1Frame::fillOuterAreaClicked, this,
            &TShapeForm::onFillOuterAreaClicked);
}

// The edits already went into the shape as they were made, so closing has just the apply-to-all
// step left and the page to free.
void TShapeForm::onStyleDeactivate() {
    TBG1Frame* page = m_stylePage.data();
    if (!m_shape || !page)
        return;
    if (page->applyToAll()) {
        applyStyleToAll(*m_shape);
        notifyStaleThumbnails(*m_shape);
        emit thumbnailsChanged();
        markModified();
    }
    // Deletion waits for the event loop because this runs inside the popup's signal. The pointer
    // is cleared now, so stylePage() reports no page from here on.
    page->deleteLater();
    m_stylePage = nullptr;
}

void TShapeForm::onStyleChange(const TLineFillValues& v) {
    if (!m_shape)
        return;
    // The values arrive as a set and are written together, even when one of them changed. They
    // must be in the shape before styleChanged() runs, which stores the shape's whole style.
    m_shape->setBorderColor(v.borderColor);
    m_shape->setLineSize(v.lineSize);
    m_shape->setFillColor(v.fillColor);
    m_shape->setOpacity(v.opacity);
    styleChanged();
}

void TShapeForm::onFillOuterAreaClicked(bool on) {
    if (!m_shape)
        return;
    m_shape->setFillOuterArea(on);
    styleChanged();
}

void TShapeForm::styleChanged() {
    storeLastShapeStyle(programSettings(), m_shape->style());
    m_shape->applyRotationRule();
    m_shape->scene().repaintCanvas();
    markModified();
}

// ---- Apply to all -----------------------------------------------------------------------------

bool TShapeForm::applyStyleToAll(TKShape& source) {
    const uint8_t type = source.shapeType();
    // A copy, so that the comparisons and assignments in the pass work from one fixed style.
    const TKShapeStyle wanted = source.style();
    return applyToAllOfKind<TKShape>(source, applyCaption(source), [&](TKShape& shape) {
        // Returning false reports the shape as unchanged. The source drops out here by itself, as
        // its style equals the wanted one, and shapes owned by an event are left alone.
        if (shape.eventOwner() || shape.shapeType() != type || shape.style() == wanted)
            return false;
        shape.setStyle(wanted);
        return true;
    });
}

} // namespace sc
