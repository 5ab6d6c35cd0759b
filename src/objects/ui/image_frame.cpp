// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/image_frame.h"

#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/control_glyphs.h"
#include "common/ui/message_box.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/value_controls.h"
#include "objects/image.h"
#include "objects/ui/apply_to_all.h"
#include "objects/ui/object_pages.h"

#include <QFont>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace sc {

namespace {

// Edits one image from a property frame: renaming, loading, resetting, flipping and quarter turns,
// with transparency, tolerance and opacity on a popup page. Picture edits go into the image first,
// then the scene's canvas is repainted and the project marked as modified. The page marks the
// project itself, and the frame emits projectModified for it when the popup closes. A new picture
// is not loaded here but requested by a signal, after which the frame refreshes its buttons. The
// button pictures are painted at run time, selected by this enum.
enum class Glyph { File, Clipart, Screen, Reset, FlipH, FlipV, TurnLeft, TurnRight };

// The frame's button pictures, drawn here.
QImage glyph(Glyph g) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(50, 50, 50), 1.2));
    switch (g) {
    case Glyph::File:
        p.setBrush(QColor(250, 250, 250));
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        p.setBrush(QColor(70, 150, 220));
        p.drawRect(QRectF(5.5, 6.5, 5, 4));
        break;
    case Glyph::Clipart:
        p.setBrush(QColor(240, 200, 60));
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        p.drawPoint(QPointF(6, 7));
        p.drawPoint(QPointF(10, 7));
        break;
    case Glyph::Screen:
        p.setBrush(QColor(120, 180, 230));
        p.drawRect(QRectF(1.5, 2.5, 13, 9));
        p.drawLine(QPointF(5, 14), QPointF(11, 14));
        break;
    case Glyph::Reset: {
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at the top and runs 270 degrees, leaving the upper right quarter open,
        // and the two lines below form an arrowhead at its start, (8, 3).
        p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
        p.drawLine(QPointF(8, 3), QPointF(11, 1));
        p.drawLine(QPointF(8, 3), QPointF(11, 5));
        break;
    }
    case Glyph::FlipH:
    case Glyph::FlipV: {
        // Both flips share one pair of triangles. For the vertical one the transform maps (x, y)
        // to (16 - y, x), so (7, 3) lands on (13, 7) and the left and right triangles become an
        // upper and a lower one.
        QTransform t;
        if (g == Glyph::FlipV)
            t.translate(16, 0), t.rotate(90);
        p.setTransform(t);
        p.setBrush(QColor(70, 150, 220));
        p.drawPolygon(QPolygonF({QPointF(7, 3), QPointF(7, 13), QPointF(2, 13)}));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF({QPointF(9, 3), QPointF(9, 13), QPointF(14, 13)}));
        break;
    }
    case Glyph::TurnLeft:
    case Glyph::TurnRight: {
        const bool right = g == Glyph::TurnRight;
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(3, 4, 10, 10), 0, right ? 180 * 16 : -180 * 16);
        const QPointF tip = right ? QPointF(3, 9) : QPointF(13, 9);
        p.drawLine(tip, tip + QPointF(-2, -2));
        p.drawLine(tip, tip + QPointF(2, -2));
        break;
    }
    }
    return image;
}

// The buttons differ in place only by x. At 24 pixels wide, those at 298, 322, 346, 370 and 394
// sit edge to edge.
TToolBtn* button(QWidget* parent, const char* name, const char* hint, Glyph g, int x) {
    auto* b = new TToolBtn(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromLatin1(hint));
    b->setGlyph(glyph(g));
    b->setGeometry(x, 4, 24, 22);
    return b;
}

TGaugePick* gauge(QWidget* parent, const char* name, const char* prefix, const char* suffix,
                  int max, int y) {
    auto* g = new TGaugePick(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setPrefix(QString::fromLatin1(prefix));
    g->setSuffix(QString::fromLatin1(suffix));
    g->setMin(0);
    g->setMax(max);
    g->setGeometry(6, y, 148, 30);
    return g;
}

} // namespace

// ---- Properties page --------------------------------------------------------------------------

TIFrame::TIFrame(QWidget* parent) : TFrame(parent) {
    setObjectName(QStringLiteral("IFrame"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(kWidth, kHeight);
    ckTransparent = new TKCheckbox(this);
    ckTransparent->setObjectName(QStringLiteral("ckTransparent"));
    ckTransparent->setCaption(QStringLiteral("Transparent"));
    ckTransparent->setGeometry(6, 4, 148, 20);
    gpTolerance = gauge(this, "gpTolerance", "Tolerance", "", 255, 28);
    gpOpacity = gauge(this, "gpOpacity", "Opacity", "%", 100, 64);

    connect(ckTransparent, &TKCheckbox::clicked, this, &TIFrame::transparentClicked);
    // The gauges pass their value by reference, so the handlers must run during the emit, while
    // the variable is alive.
    connect(
        gpTolerance, &TGaugePick::positionChange, this, [this](int& v) { toleranceChanged(v); },
        Qt::DirectConnection);
    connect(
        gpOpacity, &TGaugePick::positionChange, this, [this](int& v) { opacityChanged(v); },
        Qt::DirectConnection);
}

// load() uses m_image without a check, so the image is set first. The page is filled before it is
// hosted.
TIFrame* TIFrame::showInPopup(TPopupWindow& host, TKImage& image) {
    auto* page = new TIFrame();
    page->m_image = &image;
    page->load();
    host.hostPage(page);
    return page;
}

void TIFrame::load() {
    // Tag 1 silences the change handlers while the controls are filled. This matters for opacity,
    // where percent is coarser than the stored value: 128 shows as 50, and writing 50 back would
    // store 127, changing the image merely by opening the page.
    setTag(1);
    // An image that cannot be keyed gets its transparency box and tolerance gauge disabled, while
    // opacity stays editable.
    const bool key = m_image->canKey();
    ckTransparent->setChecked(m_image->transparent());
    ckTransparent->setEnabled(key);
    gpTolerance->setPosition(m_image->tolerance());
    gpTolerance->setGaugeEnabled(key);
    gpOpacity->setPosition(m_image->imageOpacity() * 100 / 255);
    setTag(0);
}

void TIFrame::transparentClicked() {
    if (tag() == 1 || !m_image)
        return;
    m_image->setTransparent(ckTransparent->checked());
    m_image->scene().repaintCanvas();
    markObjectProjectModified(*m_image);
}

void TIFrame::toleranceChanged(int value) {
    if (tag() == 1 || !m_image)
        return;
    m_image->setTolerance(value);
    m_image->scene().repaintCanvas();
    markObjectProjectModified(*m_image);
}

void TIFrame::opacityChanged(int percent) {
    if (tag() == 1 || !m_image)
        return;
    // Converts percent to the 0 to 255 scale with whole-number division: 100 gives 255, 50 gives
    // 127 and 0 gives 0. Multiplying first is essential, since 50 / 100 alone would be 0.
    m_image->setImageOpacity(percent * 255 / 100);
    m_image->scene().repaintCanvas();
    markObjectProjectModified(*m_image);
}

// ---- Property frame ---------------------------------------------------------------------------

TImageForm::TImageForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ImageForm"));
    resize(kWidth, kHeight);

    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setText(QStringLiteral("Image 1"));
    edName->setToolTip(QStringLiteral("Set project name"));
    edName->setGeometry(6, 4, 110, 22);

    pfPosition = makePositionPopup(
        this, 120, 3, [this]() -> TKBase* { return m_image; }, [this] { markModified(); });
    pfPosition->setObjectName(QStringLiteral("pfPosition"));

    btLoad = button(this, "btLoad", "Load", Glyph::File, 190);
    pfImage = new TPopupForm(this);
    pfImage->setObjectName(QStringLiteral("pfImage"));
    pfImage->setToolTip(QStringLiteral("Properties"));
    pfImage->setCaption(QStringLiteral("Properties"));
    pfImage->setGeometry(216, 3, 78, 24);
    for (TPopupForm* popup : {pfPosition, pfImage})
        popup->setRightGlyph(controlGlyph(ControlGlyph::DropDownArrow));
    btReset = button(this, "btReset", "Reset to original", Glyph::Reset, 298);
    btFlipH = button(this, "btFlipH", "Flip Horizontal", Glyph::FlipH, 322);
    btFlipV = button(this, "btFlipV", "Flip Vertical", Glyph::FlipV, 346);
    btRotate90Left = button(this, "btRotate90Left", "Rotate 90 CCW", Glyph::TurnLeft, 370);
    btRotate90Right = button(this, "btRotate90Right", "Rotate 90 CW", Glyph::TurnRight, 394);

    // textChanged also fires when setImage() fills the field, and m_loading keeps that from
    // counting as a rename.
    connect(edName, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_loading || !m_image)
            return;
        m_image->setName(text.toStdString());
        emit timelineRefreshRequested();
        markModified();
    });
    connect(btLoad, &TToolBtn::clicked, this, &TImageForm::loadClicked);
    connect(btReset, &TToolBtn::clicked, this, [this] { resetToOriginal(); });
    // The comma keeps both calls under the one condition, which changed() relies on because it
    // uses m_image unchecked. The same form serves the three handlers below; true selects the
    // horizontal flip and the clockwise turn.
    connect(btFlipH, &TToolBtn::clicked, this, [this] {
        if (m_image)
            m_image->flip(true), changed();
    });
    connect(btFlipV, &TToolBtn::clicked, this, [this] {
        if (m_image)
            m_image->flip(false), changed();
    });
    connect(btRotate90Left, &TToolBtn::clicked, this, [this] {
        if (m_image)
            m_image->rotate90(false), changed();
    });
    connect(btRotate90Right, &TToolBtn::clicked, this, [this] {
        if (m_image)
            m_image->rotate90(true), changed();
    });
    connect(pfImage, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        if (!m_image || !popup)
            return;
        // Frees a page that is still around from an earlier opening, so that at most one page is
        // tied to this frame.
        delete m_page.data();
        m_page = TIFrame::showInPopup(*popup, *m_image);
    });
    connect(pfImage, &TPopupForm::formPopupDeactivate, this, [this] {
        if (TIFrame* page = m_page.data()) {
            page->deleteLater();
            m_page = nullptr;
            // The page has already written its edits into the image, so closing only has to tell
            // the listeners. The signal is sent even if nothing was changed on the page.
            emit projectModified();
        }
    });
}

TImageForm::~TImageForm() {
    delete m_page.data();
}

// The panel's direct child widgets are deleted immediately, so a former frame must not be used
// after this call. The new frame belongs to the panel, or to the caller when panel is null.
TImageForm* TImageForm::createFor(QWidget* panel, TKImage& image) {
    if (panel)
        qDeleteAll(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* frame = new TImageForm(panel);
    frame->setImage(&image);
    frame->show();
    return frame;
}

void TImageForm::setImage(TKImage* image) {
    m_loading = true;
    m_image = image;
    setEnabled(image != nullptr);
    if (image) {
        static constexpr Glyph kSources[] = {Glyph::File, Glyph::Clipart, Glyph::Screen};
        // The source kind picks the picture, and kinds above 2 are held at the last entry: 1 shows
        // the clipart picture, while 2 and 5 both show the screen one.
        btLoad->setGlyph(glyph(kSources[std::min<int>(image->sourceKind(), 2)]));
        edName->setText(QString::fromStdString(image->name()));
    }
    // Runs for a null image too, which turns the editing buttons off.
    updateButtons();
    m_loading = false;
}

void TImageForm::updateButtons() {
    // Flips, turns and the properties popup need a still picture, so they are off for an animated
    // image or none. Load and Reset are not touched here.
    const bool still = m_image && !m_image->animated();
    for (QWidget* w : std::initializer_list<QWidget*>{btFlipH, btFlipV, btRotate90Left,
                                                      btRotate90Right, pfImage})
        w->setEnabled(still);
}

void TImageForm::markModified() {
    if (!m_image)
        return;
    markObjectProjectModified(*m_image);
    emit projectModified();
}

// Callers must have checked m_image, as it is used here without a test.
void TImageForm::changed() {
    m_image->scene().repaintCanvas();
    markModified();
}

// True means that the picture was read again, repainted and marked as modified. A missing work
// file returns false silently, while a failed read also tells the user.
bool TImageForm::resetToOriginal() {
    if (!m_image)
        return false;
    // Without a work file there is nothing to go back to.
    if (m_image->existingWorkFile().empty())
        return false;
    if (!m_image->reloadPicture()) {
        TMessageBoxEx::show(QStringLiteral("The original picture cannot be read."), kMbOk,
                            kMbIconError);
        return false;
    }
    changed();
    return true;
}

void TImageForm::loadClicked() {
    if (!m_image)
        return;
    // The question is asked only when there is a picture to lose, and any answer but Yes stops the
    // load.
    if (m_image->hasPicture() && TMessageBoxEx::showWithDontAsk(
                                     QStringLiteral("Do you want to replace the existing image ?"),
                                     kMbYesNo, kMbIconQuestion, DontAsk::ReplaceImage) != kIdYes)
        return;
    // Directly connected listeners run inside this emit and must leave the frame and m_image
    // alive, since both are used right after it. The buttons are updated because the new picture
    // may differ in being animated.
    emit pictureRequested(m_image);
    updateButtons();
    m_image->scene().repaintCanvas();
}

} // namespace sc
