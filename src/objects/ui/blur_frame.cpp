// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/blur_frame.h"

#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/control_glyphs.h"
#include "common/ui/value_controls.h"
#include "model/canvas/slide_canvas.h"
#include "model/slide.h"
#include "objects/blur.h"
#include "objects/ui/apply_to_all.h"
#include "objects/ui/object_pages.h"

#include <QFont>
#include <QLineEdit>

namespace sc {

// Edits a blur area's name, position and radius. A move of the radius gauge goes into the blur at
// once, and this function then blurs the scene's background anew, if the scene is a TKSlide, and
// repaints the canvas. The new radius is also stored as the last used one and the project is
// marked. TBlurFrame creates the radius page when its popup opens and reads the apply-to-all box
// when it closes. Both classes borrow the blur, which has to outlive them or be replaced through
// setBlur.
void refreshSceneBlurs(TKBlur& blur) {
    if (auto* slide = dynamic_cast<TKSlide*>(&blur.scene()))
        slideCanvas(*slide).applyBlursToBackground(true);
    blur.scene().repaintCanvas();
}

// ---- Radius page ------------------------------------------------------------------------------

TBlurOFrame::TBlurOFrame(QWidget* parent) : TFrame(parent) {
    setObjectName(QStringLiteral("BlurOFrame"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(kWidth, kHeight);

    gpRadius = new TGaugePick(this);
    gpRadius->setObjectName(QStringLiteral("gpRadius"));
    gpRadius->setPrefix(QStringLiteral("Radius"));
    gpRadius->setMin(kBlurRadiusMin);
    gpRadius->setMax(kBlurRadiusMax);
    // A start value only: the range is set before it and the signal is connected after it, so no
    // blur is touched.
    gpRadius->setPosition(2);
    gpRadius->setGeometry(8, 8, 133, 30);

    ckApplyToAll = new TKCheckbox(this);
    ckApplyToAll->setObjectName(QStringLiteral("ckApplyToAll"));
    ckApplyToAll->setCaption(QStringLiteral("Apply to all blur areas"));
    ckApplyToAll->setGeometry(8, 60, 135, 20);

    // The signal passes its int by reference, which a queued call could not carry, so the slot has
    // to run directly inside the emit.
    connect(
        gpRadius, &TGaugePick::positionChange, this, [this](int& p) { radiusChanged(p); },
        Qt::DirectConnection);
}

TBlurOFrame* TBlurOFrame::showInPopup(TPopupWindow& host, TKBlur& blur) {
    auto* page = new TBlurOFrame();
    // Tag 1 means loading. Until it goes back to 0, radiusChanged ignores the gauge, so showing
    // the stored radius does not blur the scene again or mark the project modified.
    page->setTag(1);
    page->m_blur = &blur;
    page->gpRadius->setPosition(blur.radiusIndex());
    host.hostPage(page);
    page->setTag(0);
    return page;
}

bool TBlurOFrame::applyToAll() const {
    return ckApplyToAll->checked();
}

void TBlurOFrame::radiusChanged(int position) {
    if (tag() == 1 || !m_blur)
        return;
    m_blur->setRadiusIndex(position);
    refreshSceneBlurs(*m_blur);
    // Reads the radius back from the blur, so the setting holds the value the blur kept and not
    // the raw gauge position.
    programSettings().setBlurRadiusIndex(m_blur->radiusIndex());
    markObjectProjectModified(*m_blur);
}

// ---- Property frame ---------------------------------------------------------------------------

TBlurFrame::TBlurFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BlurFrame"));
    resize(kWidth, kHeight);

    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setText(QStringLiteral("Blur 1"));
    edName->setGeometry(6, 4, 140, 22);

    pfPosition = makePositionPopup(
        this, 152, 3, [this]() -> TKBase* { return m_blur; }, [this] { markModified(); });
    pfPosition->setObjectName(QStringLiteral("pfPosition"));

    pfRadius = new TPopupForm(this);
    pfRadius->setObjectName(QStringLiteral("pfRadius"));
    pfRadius->setToolTip(QStringLiteral("Radius"));
    pfRadius->setCaption(QStringLiteral("Radius"));
    pfRadius->setGeometry(222, 3, 72, 24);
    for (TPopupForm* popup : {pfPosition, pfRadius})
        popup->setRightGlyph(controlGlyph(ControlGlyph::DropDownArrow));

    connect(edName, &QLineEdit::textChanged, this, [this](const QString& text) {
        // setBlur fills the name box too; the flag keeps that from counting as a rename.
        if (m_loading || !m_blur)
            return;
        m_blur->setName(text.toStdString());
        emit timelineRefreshRequested();
        markModified();
    });
    connect(pfRadius, &TPopupForm::formPopupActivate, this, &TBlurFrame::onRadiusActivate);
    connect(pfRadius, &TPopupForm::formPopupDeactivate, this, [this] { onRadiusDeactivate(); });
}

TBlurFrame::~TBlurFrame() {
    // The QPointer is null if the popup has already destroyed the page, so this deletes only a
    // page that still exists.
    delete m_radiusPage.data();
}

TBlurFrame* TBlurFrame::createFor(QWidget* panel, TKBlur& blur) {
    // Empties the panel at once, so do not call this from a handler of a control inside it.
    if (panel)
        qDeleteAll(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* frame = new TBlurFrame(panel);
    frame->setBlur(&blur);
    frame->show();
    return frame;
}

// With null the frame is disabled and the old name stays visible.
void TBlurFrame::setBlur(TKBlur* blur) {
    m_loading = true;
    m_blur = blur;
    setEnabled(blur != nullptr);
    if (blur)
        edName->setText(QString::fromStdString(blur->name()));
    m_loading = false;
}

void TBlurFrame::markModified() {
    if (!m_blur)
        return;
    markObjectProjectModified(*m_blur);
    emit projectModified();
}

void TBlurFrame::onRadiusActivate(TPopupWindow* popup) {
    if (!m_blur || !popup)
        return;
    delete m_radiusPage.data();
    m_radiusPage = TBlurOFrame::showInPopup(*popup, *m_blur);
    // The page connected its own slot in its constructor, and Qt runs slots in the order of
    // connection, so the blur and the project are up to date when projectModified goes out.
    // Connecting after showInPopup also keeps the loading of the gauge from emitting it.
    connect(
        m_radiusPage->gpRadius, &TGaugePick::positionChange, this,
        [this](int&) { emit projectModified(); }, Qt::DirectConnection);
}

void TBlurFrame::onRadiusDeactivate() {
    TBlurOFrame* page = m_radiusPage.data();
    if (!m_blur || !page)
        return;
    if (page->applyToAll()) {
        applyRadiusToAll(*m_blur);
        notifyStaleThumbnails(*m_blur);
        emit thumbnailsChanged();
        // The run only sets radius numbers. The scene on the canvas has to be blurred again here
        // to match them.
        refreshSceneBlurs(*m_blur);
        markModified();
    }
    // Deletion waits for the event loop, as this runs inside a signal of the popup that hosts the
    // page. Clearing the pointer right away makes a second call return early.
    page->deleteLater();
    m_radiusPage = nullptr;
}

bool TBlurFrame::applyRadiusToAll(TKBlur& source) {
    const int32_t wanted = source.radiusIndex();
    TKProject* project = projectOfObject(source);
    // A blur outside a project has nothing to spread to, so this returns before a progress window
    // is involved.
    if (!project)
        return false;
    // Every blur of every scene's blur list, those of events included.
    return runApplyToAll(
        *project, QStringLiteral("Apply to all blur areas"),
        [](TKSlide& slide) { return slide.blurs(); },
        [&](TKBase& object) {
            auto* blur = dynamic_cast<TKBlur*>(&object);
            // The source has the wanted radius by definition and drops out here, as does an object
            // that is not a TKBlur.
            if (!blur || blur->radiusIndex() == wanted)
                return false;
            blur->setRadiusIndex(wanted);
            return true;
        });
}

} // namespace sc
