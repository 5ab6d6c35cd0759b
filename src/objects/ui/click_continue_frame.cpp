// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/click_continue_frame.h"

#include "common/colour_utils.h"
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/value_controls.h"
#include "model/object_base.h"
#include "model/slide.h"
#include "objects/continue_button.h"

#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QStackedWidget>

namespace sc {

namespace {

// Builds and runs the popup page that edits an object's continue button. showFor makes the single
// page held in this pointer, and load copies the object's settings into the controls with the tag
// at 1, which makes the handlers return early. After that a user action runs its handler, which
// writes to the object through owner(), stores the value as a program default where there is one,
// and ends in objectChanged. updateView keeps the visible parts in step with the switch, the mode
// and the T button.
TClickContinueFrame* g_page = nullptr;

// Shown while the caption edit shows the object's own text.
constexpr QRgb kReadOnlyColour = 0xFFEAEAEA;

TColorBtn* colourButton(QWidget* parent, const char* hint, int x, int y) {
    auto* b = new TColorBtn(parent);
    b->setToolTip(QString::fromLatin1(hint));
    b->setGeometry(x, y, 40, 22);
    return b;
}

// The gauge works in percent while the object stores 0 to 255, so load and the two opacity
// handlers convert between the scales.
TGaugePick* opacityGauge(QWidget* parent, int x, int y) {
    auto* g = new TGaugePick(parent);
    g->setPrefix(QStringLiteral("Opacity"));
    g->setSuffix(QStringLiteral("%"));
    g->setMin(0);
    g->setMax(100);
    g->setGeometry(x, y, 150, 30);
    return g;
}

} // namespace

TClickContinueFrame::TClickContinueFrame(QWidget* parent) : TFrame(parent) {
    setObjectName(QStringLiteral("ClickContinueFrame"));
    resize(kWidth, kHeight);

    ckCTC = new TKCheckbox(this);
    ckCTC->setCaption(QStringLiteral("Enable"));
    ckCTC->setGeometry(8, 6, 190, 20);

    // The text and the panel both start at (8, 30) and take turns: updateView shows the text while
    // the switch is off and the panel while it is on.
    lbInfo = new QLabel(this);
    lbInfo->setWordWrap(true);
    lbInfo->setGeometry(8, 30, kWidth - 16, 150);
    QPalette grey = lbInfo->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    lbInfo->setPalette(grey);

    panel = new QWidget(this);
    panel->setGeometry(8, 30, kWidth - 16, kHeight - 36);

    edCaption = new QLineEdit(panel);
    edCaption->setToolTip(QStringLiteral("Caption"));
    edCaption->setMaxLength(255);
    edCaption->setGeometry(0, 0, 170, 22);
    btText = new TToolBtn(panel);
    btText->setGrouped(true);
    btText->setAllowAllUp(true);
    btText->setCaption(QStringLiteral("T"));
    btText->setGeometry(174, 0, 24, 22);

    // The item order is the stored mode number: onCbModeChanged writes the index to the object and
    // load selects by it. A further mode would also need the 0 to 2 clamps widened.
    cbMode = new QComboBox(panel);
    cbMode->addItems(
        {QStringLiteral("Attach"), QStringLiteral("Align Top"), QStringLiteral("Align Bottom")});
    cbMode->setGeometry(0, 28, 198, 22);

    pageControl = new QStackedWidget(panel);
    pageControl->setGeometry(0, 56, 198, 76);
    // Page 0 serves the attached button and page 1 serves both band modes. updateView selects by
    // these positions, so the order of the addWidget calls matters.
    auto* attachPage = new QWidget(pageControl);
    cpBorderColor = colourButton(attachPage, "Border Color", 0, 4);
    cpFillColor = colourButton(attachPage, "Fill Color", 46, 4);
    pageControl->addWidget(attachPage);
    auto* bandPage = new QWidget(pageControl);
    cpFillColor1 = colourButton(bandPage, "Fill Color", 0, 4);
    gpFillAlpha1 = opacityGauge(bandPage, 46, 0);
    cpFillColor2 = colourButton(bandPage, "Fill Color (rollover)", 0, 42);
    gpFillAlpha2 = opacityGauge(bandPage, 46, 38);
    pageControl->addWidget(bandPage);

    cpTextColor = colourButton(panel, "Text Color", 0, 138);
    btFont = new TToolBtn(panel);
    btFont->setCaption(QStringLiteral("Font"));
    btFont->setGeometry(46, 138, 60, 22);

    // The caption waits for load, because it names the kind of object.
    ckApplyToAll = new TKCheckbox(panel);
    ckApplyToAll->setGeometry(0, 166, 198, 20);

    // The signals are connected after the controls are filled. Adding items to an empty combo box
    // selects the first one and emits currentIndexChanged, which would reach onCbModeChanged
    // before an object is loaded.
    connect(ckCTC, &TKCheckbox::clicked, this, &TClickContinueFrame::onCkCTCClicked);
    connect(edCaption, &QLineEdit::textEdited, this, &TClickContinueFrame::onEdCaptionEdited);
    connect(cbMode, &QComboBox::currentIndexChanged, this, &TClickContinueFrame::onCbModeChanged);
    connect(btText, &TToolBtn::clicked, this, &TClickContinueFrame::onBtTextClicked);
    connect(cpBorderColor, &TColorBtn::colorSelected, this,
            &TClickContinueFrame::onCpBorderColorSelected);
    connect(cpFillColor, &TColorBtn::colorSelected, this,
            &TClickContinueFrame::onCpFillColorSelected);
    connect(cpTextColor, &TColorBtn::colorSelected, this,
            &TClickContinueFrame::onCpTextColorSelected);
    connect(cpFillColor1, &TColorBtn::colorSelected, this,
            &TClickContinueFrame::onCpFillColor1Selected);
    connect(cpFillColor2, &TColorBtn::colorSelected, this,
            &TClickContinueFrame::onCpFillColor2Selected);
    // The signal carries a reference to the sender's own variable, so the slot must run before the
    // emit returns; a queued call could not carry it.
    connect(gpFillAlpha1, &TGaugePick::positionChange, this,
            &TClickContinueFrame::onGpFillAlpha1Changed, Qt::DirectConnection);
    connect(gpFillAlpha2, &TGaugePick::positionChange, this,
            &TClickContinueFrame::onGpFillAlpha2Changed, Qt::DirectConnection);
    connect(btFont, &TToolBtn::clicked, this, &TClickContinueFrame::onBtFontClicked);
}

// Covers a page deleted by something other than freeInstance, such as a parent widget. The pointer
// would otherwise dangle and the next freeInstance would delete it again. The test leaves a
// different current page alone.
TClickContinueFrame::~TClickContinueFrame() {
    if (g_page == this)
        g_page = nullptr;
}

TClickContinueFrame* TClickContinueFrame::showFor(TPopupWindow& host, TKBase& object) {
    // A page left from an earlier popup goes first, so its pointer to the former object goes with
    // it.
    freeInstance();
    g_page = new TClickContinueFrame();
    host.hostPage(g_page);
    g_page->load(object);
    return g_page;
}

TClickContinueFrame* TClickContinueFrame::instance() {
    return g_page;
}

void TClickContinueFrame::freeInstance() {
    // Deleting null does nothing, so this may be called when no page is open.
    delete g_page;
    g_page = nullptr;
}

// Casts from the base object to the continue button interface. The result is null when there is no
// object or its class lacks the interface, so callers have to test it.
TKContinueButtonOwner* TClickContinueFrame::owner() const {
    return dynamic_cast<TKContinueButtonOwner*>(m_object);
}

// The tag stays at 1 until the end because setting the combo box index emits the same signal as a
// user's choice, which would write back to the object and the program defaults. An object without
// the interface gets an unticked switch, black colours and zero opacities.
void TClickContinueFrame::load(TKBase& object) {
    setTag(1);
    m_object = &object;
    const TKContinueButtonOwner* o = owner();
    const TKContinueSettings s = o ? o->continueSettings() : TKContinueSettings{};
    const bool known = o != nullptr;
    ckCTC->setChecked(known && s.clickToContinue);
    cpBorderColor->setSelectedColor(known ? argbToColor(s.buttonBorderColor) : clBlack);
    cpFillColor->setSelectedColor(known ? argbToColor(s.buttonFillColor) : clBlack);
    cpTextColor->setSelectedColor(known ? argbToColor(s.buttonTextColor) : clBlack);
    edCaption->setText(known ? QString::fromStdString(s.buttonCaption) : QString());
    btText->setDown(known && s.buttonUsesText);
    // A stored mode outside the list still selects an item: 7 becomes 2, "Align Bottom".
    cbMode->setCurrentIndex(known ? std::clamp(int(s.buttonMode), 0, 2) : 0);
    cpFillColor1->setSelectedColor(known ? argbToColor(s.bandColor) : clBlack);
    cpFillColor2->setSelectedColor(known ? argbToColor(s.bandRolloverColor) : clBlack);
    gpFillAlpha1->setPosition(known ? continueAlphaToPercent(s.bandAlpha) : 0);
    gpFillAlpha2->setPosition(known ? continueAlphaToPercent(s.bandRolloverAlpha) : 0);

    // The lower-case word goes into both texts: "Balloon" gives "Apply to all balloons" and "the
    // content of the balloon".
    const std::string word = o ? o->continueOwnerWord() : std::string("Balloon");
    const QString lower = QString::fromStdString(word).toLower();
    ckApplyToAll->setCaption(QStringLiteral("Apply to all %1s").arg(lower));
    lbInfo->setText(QStringLiteral("Add a 'Continue' button. The movie will be paused, allowing "
                                   "the viewer to read the content of the %1 and to continue "
                                   "playing only when this button is clicked. ")
                        .arg(lower));
    // Runs before the tag is cleared. With the T button down it replaces the caption set above by
    // the object's plain text.
    updateView();
    setTag(0);
}

// The page itself changes one object; copying to the others is left to the caller that reads this.
bool TClickContinueFrame::applyToAll() const {
    return ckApplyToAll->checked();
}

// Works out the view afresh from the switch, the mode list, the T button and the object, so it
// doesn't depend on what was shown before. Refilling the caption with setText doesn't emit
// textEdited, so onEdCaptionEdited isn't run by it.
void TClickContinueFrame::updateView() {
    if (ckCTC->checked()) {
        lbInfo->hide();
        panel->move(ckCTC->x(), panel->y());
        panel->show();
    } else {
        lbInfo->show();
        panel->hide();
    }
    pageControl->setCurrentIndex(cbMode->currentIndex() != kContinueAttach ? 1 : 0);
    QPalette palette = edCaption->palette();
    // With the button down the field shows the object's text and can't be edited. The stored
    // caption is left untouched, so releasing the button brings it back from the settings.
    if (btText->down()) {
        edCaption->setReadOnly(true);
        palette.setColor(QPalette::Base, QColor::fromRgba(kReadOnlyColour));
        const TKContinueButtonOwner* o = owner();
        edCaption->setText(o ? QString::fromStdString(o->continuePlainText()) : QString());
    } else {
        edCaption->setReadOnly(false);
        palette.setColor(QPalette::Base, Qt::white);
        const TKContinueButtonOwner* o = owner();
        edCaption->setText(o ? QString::fromStdString(o->continueSettings().buttonCaption)
                             : QString());
    }
    edCaption->setPalette(palette);
}

void TClickContinueFrame::objectChanged() {
    if (!m_object)
        return;
    TKObjectScene& scene = m_object->scene();
    scene.repaintCanvas();
    // The project is reached through the slide that owns the object; a scene of another kind is
    // just repainted.
    if (auto* slide = dynamic_cast<TKSlide*>(&scene))
        slide->owner().projectModified();
}

// ---- Handlers ---------------------------------------------------------------------------------

void TClickContinueFrame::onCkCTCClicked() {
    if (tag() == 1)
        return;
    updateView();
    if (TKContinueButtonOwner* o = owner())
        o->setClickToContinue(ckCTC->checked());
    emit timelineRefreshRequested();
    objectChanged();
}

void TClickContinueFrame::onEdCaptionEdited() {
    // While the T button is down the field holds the object's text, which must not be saved as the
    // caption.
    if (tag() == 1 || btText->down())
        return;
    // The stored caption is the converted input. The field isn't refilled here, so the cursor
    // stays where the user is typing.
    if (TKContinueButtonOwner* o = owner())
        o->setButtonCaption(continueCaptionFromInput(edCaption->text().toStdString()));
    objectChanged();
}

void TClickContinueFrame::onCbModeChanged() {
    if (tag() == 1)
        return;
    // An empty selection has index -1. The clamp makes it 0, where the cast alone would make it
    // 255.
    const uint8_t mode = uint8_t(std::clamp(cbMode->currentIndex(), 0, 2));
    TKContinueButtonOwner* o = owner();
    if (o) {
        o->setButtonMode(mode);
        // The caption is adapted to the new mode and stored before updateView, which reads it back
        // from the object into the field.
        o->setButtonCaption(continueCaptionForMode(o->continueSettings().buttonCaption, mode));
    }
    // Program defaults are written even if the object has no continue button interface; the
    // colour, opacity and font handlers do the same.
    programSettings().setPauseStyle(mode);
    updateView();
    objectChanged();
}

void TClickContinueFrame::onBtTextClicked() {
    if (tag() == 1)
        return;
    // updateView takes the state from the button and not from the object's settings, so it can run
    // before the object is told.
    updateView();
    const bool on = btText->down();
    if (TKContinueButtonOwner* o = owner())
        o->setButtonUsesText(on);
    programSettings().setContinueTextOnly(on);
    objectChanged();
}

void TClickContinueFrame::onCpBorderColorSelected() {
    if (tag() == 1)
        return;
    // The colour is converted once, so the object and the program default receive the same number.
    // The other colour handlers follow this pattern.
    const uint32_t argb = colorToArgb(cpBorderColor->selectedColor());
    if (TKContinueButtonOwner* o = owner())
        o->setButtonBorderColor(argb);
    programSettings().setContinueBorderColour(argb);
    objectChanged();
}

void TClickContinueFrame::onCpFillColorSelected() {
    if (tag() == 1)
        return;
    const uint32_t argb = colorToArgb(cpFillColor->selectedColor());
    if (TKContinueButtonOwner* o = owner())
        o->setButtonFillColor(argb);
    programSettings().setContinueFillColour(argb);
    objectChanged();
}

void TClickContinueFrame::onCpTextColorSelected() {
    if (tag() == 1)
        return;
    const uint32_t argb = colorToArgb(cpTextColor->selectedColor());
    if (TKContinueButtonOwner* o = owner())
        o->setButtonTextColor(argb);
    programSettings().setContinueTextColour(argb);
    objectChanged();
}

void TClickContinueFrame::onCpFillColor1Selected() {
    if (tag() == 1)
        return;
    const uint32_t argb = colorToArgb(cpFillColor1->selectedColor());
    if (TKContinueButtonOwner* o = owner())
        o->setBandColor(argb);
    programSettings().setContinueGradientColour1(argb);
    objectChanged();
}

void TClickContinueFrame::onCpFillColor2Selected() {
    if (tag() == 1)
        return;
    const uint32_t argb = colorToArgb(cpFillColor2->selectedColor());
    if (TKContinueButtonOwner* o = owner())
        o->setBandRolloverColor(argb);
    programSettings().setContinueGradientColour2(argb);
    objectChanged();
}

void TClickContinueFrame::onGpFillAlpha1Changed(int& position) {
    if (tag() == 1)
        return;
    // The clamp comes before the narrowing to eight bits, where 256 would wrap round to 0 and turn
    // an opaque band transparent.
    const int alpha = std::clamp(continuePercentToAlpha(position), 0, 255);
    if (TKContinueButtonOwner* o = owner())
        o->setBandAlpha(uint8_t(alpha));
    programSettings().setContinueAlpha1(alpha);
    objectChanged();
}

void TClickContinueFrame::onGpFillAlpha2Changed(int& position) {
    if (tag() == 1)
        return;
    const int alpha = std::clamp(continuePercentToAlpha(position), 0, 255);
    if (TKContinueButtonOwner* o = owner())
        o->setBandRolloverAlpha(uint8_t(alpha));
    programSettings().setContinueAlpha2(alpha);
    objectChanged();
}

void TClickContinueFrame::onBtFontClicked() {
    if (tag() == 1)
        return;
    const TKContinueButtonOwner* o = owner();
    // This is a copy, so the dialog's starting font and the colour passed on below are both those
    // from before the dialog opened.
    const TKContinueSettings s = o ? o->continueSettings() : TKContinueSettings{};
    QFont initial(QString::fromStdString(s.buttonFontName));
    // QFont needs a point size above zero, so a stored 0 becomes 1.
    initial.setPointSize(std::max(s.buttonFontSize, 1));
    initial.setBold((s.buttonFontStyle & kContinueFontBold) != 0);
    initial.setItalic((s.buttonFontStyle & kContinueFontItalic) != 0);
    // The popup stays open while the dialog has the focus.
    setTag(1);
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, this, QStringLiteral("Font"));
    // The tag is cleared on OK and on Cancel alike, otherwise the handlers would go on ignoring
    // the user.
    setTag(0);
    // The font dialog offers no colour, so the object's text colour is handed through.
    if (ok)
        applyFont(font, argbToColor(s.buttonTextColor));
}

void TClickContinueFrame::applyFont(const QFont& font, TColor colour) {
    const std::string name = font.family().toStdString();
    // pointSize is -1 for a font whose size was set in pixels; that is stored as 1.
    const int32_t size = std::max(font.pointSize(), 1);
    // Bold and italic are separate bits, so a bold italic font sets both and a plain one gives 0.
    const uint8_t style =
        uint8_t((font.bold() ? kContinueFontBold : 0) | (font.italic() ? kContinueFontItalic : 0));
    const uint32_t argb = colorToArgb(colour);
    if (TKContinueButtonOwner* o = owner()) {
        o->setButtonFontName(name);
        o->setButtonFontSize(size);
        o->setButtonTextColor(argb);
        o->setButtonFontStyle(style);
    }
    // applyFont can also be called from outside with a new colour, so the colour button is brought
    // into step.
    cpTextColor->setSelectedColor(colour);
    TProgramSettings& settings = programSettings();
    settings.setContinueFontName(name);
    settings.setContinueFontSize(size);
    settings.setContinueTextColour(argb);
    settings.setContinueFontStyle(style);
    objectChanged();
}

} // namespace sc
