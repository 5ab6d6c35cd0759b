// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/text_frame.h"

#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/ui/colour_button.h"
#include "common/ui/tool_buttons.h"
#include "objects/spoken_text.h"
#include "objects/ui/apply_to_all.h"
#include "objects/ui/background_box_page.h"
#include "objects/ui/balloon_frame.h"
#include "objects/ui/frame_glyphs.h"
#include "objects/ui/object_pages.h"

#include <QLineEdit>

namespace sc {

namespace {

// Builds a one-row property bar for one text object and carries its edits to that object. setText
// loads the object into the controls; after that, control signals reach handlers that change the
// object or hand the change to inherited helpers. The background-box popup works through one
// shared page: opening it gives the page a callback to applyBox, and closing it reads the page's
// apply-to-all flag before freeing it. The static passes at the end take one value from a source
// text and give it to the other texts through a callback that reports whether a text changed.
const QString kApplyTitle = QStringLiteral("Apply to all texts");

// The outline colour as the colour button shows it (0x00BBGGRR); "none"
// shows as the button's transparent colour.
TColor shownOutline(uint32_t colour) {
    // The marker for no outline is tested before the channels are split, since the masks below
    // would turn it into an ordinary colour.
    if (colour == kNoOutline)
        return clNone;
    // The top byte is dropped and the channel order is reversed: a stored 0xFF112233 has red 0x11,
    // green 0x22 and blue 0x33, which the button holds as 0x00332211.
    return rgbColor(int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF));
}

// Inverse of shownOutline for the button's choice. A real colour is stored with its top byte at
// 0xFF, so 0x00332211 becomes 0xFF112233.
uint32_t storedOutline(TColor colour) {
    if (colour == clNone)
        return kNoOutline;
    return 0xFF000000u | uint32_t(redOf(colour)) << 16 | uint32_t(greenOf(colour)) << 8 |
           uint32_t(blueOf(colour));
}

} // namespace

// The controls are children of the frame, so Qt deletes them with it. Positions are fixed pixels
// from left to right; a wider control means moving every one after it.
TTextFrame::TTextFrame(QWidget* parent) : TTextObjectFrame(parent) {
    setObjectName(QStringLiteral("TextFrame"));
    resize(kWidth, kHeight);

    edName = new QLineEdit(this);
    edName->setText(QStringLiteral("Text 1"));
    edName->setGeometry(4, 4, 130, 22);

    btTextEdit = new TToolBtn(this);
    btTextEdit->setToolTip(QStringLiteral("Text"));
    btTextEdit->setCaption(QStringLiteral("Text"));
    btTextEdit->setGlyph(textButtonGlyph());
    btTextEdit->setGeometry(140, 3, 56, 24);

    pfBack = new TPopupForm(this);
    pfBack->setToolTip(QStringLiteral("Background"));
    pfBack->setCaption(QStringLiteral("Box"));
    pfBack->setGeometry(200, 3, 64, 24);

    btFontColor = new TColorBtn(this);
    btFontColor->setToolTip(QStringLiteral("Text Color"));
    btFontColor->setStyle(TColorBtnStyle::csText);
    btFontColor->setAllObjCaption(kApplyTitle);
    btFontColor->setGeometry(268, 3, 40, 24);

    btOutlineColor = new TColorBtn(this);
    btOutlineColor->setToolTip(QStringLiteral("Outline Color"));
    btOutlineColor->setAllObjCaption(kApplyTitle);
    // Lets clNone be picked, which storedOutline turns into kNoOutline.
    btOutlineColor->setAllowTransparent(true);
    btOutlineColor->setGeometry(312, 3, 40, 24);

    pfTTS = new TPopupForm(this);
    pfTTS->setToolTip(QStringLiteral("Text-To-Speech"));
    pfTTS->setGeometry(356, 3, 44, 24);

    // The lambda reads m_text when it is called, not now: the pointer is still null here and
    // changes with each setText.
    pfPosition = makePositionPopup(
        this, 404, 3, [this]() -> TKBase* { return m_text; }, [this] { markModified(); });
    for (TPopupForm* popup : {pfBack, pfTTS, pfPosition})
        setPopupArrows(popup);

    // Signals are connected after the controls have their initial values, so the placeholder name
    // set above does not reach onEdNameChange as a rename.
    connect(edName, &QLineEdit::textChanged, this, &TTextFrame::onEdNameChange);
    connect(btTextEdit, &TToolBtn::clicked, this, &TTextFrame::onBtTextEditClick);
    connect(pfBack, &TPopupForm::formPopupActivate, this, &TTextFrame::onPfBackOpen);
    connect(pfBack, &TPopupForm::formPopupDeactivate, this, &TTextFrame::onPfBackClose);
    connect(btFontColor, &TColorBtn::colorSelected, this, &TTextFrame::onBtFontColorSelected);
    connect(btOutlineColor, &TColorBtn::colorSelected, this, &TTextFrame::onBtOutlineColorSelected);
    connect(pfTTS, &TPopupForm::formPopupActivate, this, &TTextFrame::onPfTTSOpen);
    connect(pfTTS, &TPopupForm::formPopupDeactivate, this, &TTextFrame::onPfTTSClose);
}

TTextFrame::~TTextFrame() {
    // The page's callback captures this frame, so the page must not outlive it.
    TBG2Frame::freeInstance();
}

// Deletes the panel's direct children at once, an earlier frame included, so it must not be called
// from a signal of one of those controls. With a null panel the new frame has no parent and the
// caller must delete it.
TTextFrame* TTextFrame::createFor(QWidget* panel, TKText& text) {
    if (panel)
        qDeleteAll(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* frame = new TTextFrame(panel);
    frame->setText(&text);
    // A child added to a panel that is already visible stays hidden until it is shown.
    frame->show();
    return frame;
}

void TTextFrame::setText(TKText* text) {
    // Setting the name below emits textChanged just as typing does; the flag marks such changes as
    // loading, not user edits.
    m_loading = true;
    // The text is not owned. Call setText again, with another text or null, before this one is
    // destroyed. With null the controls keep their old values and the handlers here that use
    // m_text do nothing.
    m_text = text;
    setObject(text);
    if (text) {
        edName->setText(QString::fromStdString(text->name()));
        // The text colour has no field of its own here; it is read out of the rich text.
        btFontColor->setSelectedColor(getRTFTextColor(text->text()));
        btOutlineColor->setSelectedColor(shownOutline(text->outlineColor()));
        updateGlyphs();
    }
    m_loading = false;
}

void TTextFrame::updateGlyphs() {
    if (!m_text)
        return;
    pfTTS->setLeftGlyph(TBalloonFrame::glyph(m_text->hasSpeech() ? TBalloonFrame::kGlyphSpeech
                                                                 : TBalloonFrame::kGlyphNoSpeech));
    pfTTS->update();
}

void TTextFrame::onEdNameChange(const QString& name) {
    renameObject(name);
}

void TTextFrame::onBtTextEditClick() {
    startTextEditing();
}

void TTextFrame::applyBox(const TKTextBox& box) {
    if (!m_text)
        return;
    m_text->assignBox(box);
    m_text->render();
    m_text->updateMinimumSize();
    storeLastUsedTextBox(programSettings(), box);
    repaintCanvas();
    markModified();
}

void TTextFrame::onPfBackOpen(TPopupWindow* popup) {
    if (!m_text || !popup)
        return;
    // The page starts from the text's current box, and each box it reports goes straight through
    // applyBox.
    TBG2Frame::showInPopup(
        *popup, m_text->box(), [this](const TKTextBox& box) { applyBox(box); }, kApplyTitle);
}

void TTextFrame::onPfBackClose(TPopupWindow*) {
    TBG2Frame* page = TBG2Frame::instance();
    if (!m_text || !page)
        return;
    // The flag lives in the page, so it is read before freeInstance. The pass can copy from m_text
    // because applyBox has already put the reported values there.
    if (page->applyToAll()) {
        applyBoxToAll(*m_text);
        refreshThumbnails();
    }
    TBG2Frame::freeInstance();
}

void TTextFrame::onBtFontColorSelected() {
    colourText(btFontColor->selectedColor(), btFontColor->allObjChecked());
}

void TTextFrame::onBtOutlineColorSelected() {
    if (m_loading || !m_text)
        return;
    // Set before the pass below, which takes its colour from m_text and not from the button.
    m_text->setOutlineColor(storedOutline(btOutlineColor->selectedColor()));
    if (btOutlineColor->allObjChecked()) {
        applyOutlineToAll(*m_text);
        refreshThumbnails();
    }
    repaintCanvas();
    markModified();
}

void TTextFrame::onPfTTSOpen(TPopupWindow* popup) {
    openSpeechPage(popup);
}

void TTextFrame::onPfTTSClose(TPopupWindow*) {
    closeSpeechPage();
}

void TTextFrame::resetSpeechFrames() {
    if (m_text)
        m_text->resetSpeechFrames();
}

bool TTextFrame::confirmSpeechPassOfKind() {
    // Without a text there is nothing to confirm, so the answer is true, while applySpeechPass
    // returns false because nothing was applied.
    return !m_text || confirmSpeechPass(*m_text);
}

bool TTextFrame::applySpeechPass() {
    return m_text && applySpeechToAll(*m_text);
}

bool TTextFrame::applyTextColorPass() {
    return m_text && applyTextColorToAll(*m_text);
}

// ---- Apply to all ----------------------------------------------------------------------------

bool TTextFrame::applyBoxToAll(TKText& source) {
    // A copy, so the value compared and assigned stays the same throughout the pass. The callback
    // holds it by reference and must run before this function returns.
    const TKTextBox box = source.box();
    return applyToAllOfKind<TKText>(source, kApplyTitle, [&](TKText& t) {
        // False reports a text that already matches, which skips its assignment and render.
        if (t.box() == box)
            return false;
        t.assignBox(box);
        t.updateMinimumSize();
        t.render();
        return true;
    });
}

bool TTextFrame::applyTextColorToAll(TKText& source) {
    const TColor colour = getRTFTextColor(source.text());
    return applyToAllOfKind<TKText>(source, kApplyTitle, [&](TKText& t) {
        // The colour is part of the rich text, so the whole string is rewritten and compared; an
        // identical result means the text needs no change.
        const std::string text = setRTFTextColor(colour, t.text());
        if (text == t.text())
            return false;
        t.setText(text);
        return true;
    });
}

bool TTextFrame::applyOutlineToAll(TKText& source) {
    const uint32_t outline = source.outlineColor();
    return applyToAllOfKind<TKText>(source, kApplyTitle, [&](TKText& t) {
        if (t.outlineColor() == outline)
            return false;
        t.setOutlineColor(outline);
        return true;
    });
}

bool TTextFrame::applySpeechToAll(TKText& source) {
    return applySpeechToAllOfKind(source, kApplyTitle);
}

} // namespace sc
