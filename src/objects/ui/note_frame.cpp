// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/note_frame.h"

#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/ui/colour_button.h"
#include "common/ui/tool_buttons.h"
#include "model/media_name.h"
#include "objects/spoken_text.h"
#include "objects/ui/apply_to_all.h"
#include "objects/ui/balloon_frame.h"
#include "objects/ui/click_continue_frame.h"
#include "objects/ui/frame_glyphs.h"
#include "objects/ui/object_pages.h"
#include "objects/ui/style_list_page.h"

#include <QLineEdit>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Edits a note from a row of controls: name, style, continue button, speech, text colour and
// position. setNote() binds the frame to a note and loads the controls. The style and continue
// popups each use a single shared page: opening ties it to the note, and closing reads its
// apply-to-all box, updates the frame and frees the page. The apply passes give applyToAllOfKind()
// a step that changes one note and answers whether anything differed. This text serves as both the
// caption of the apply boxes and the title of the passes.
const QString kApplyTitle = QStringLiteral("Apply to all notes");

// The note as the style page edits it: styles of its kind folder.
class NoteTarget final : public TLStyleTarget {
public:
    explicit NoteTarget(TKNote& note) : m_note(note) {}
    TKBase& object() override { return m_note; }
    QString applyAllCaption() const override { return kApplyTitle; }
    std::string style() const override { return m_note.style(); }
    void applyStyle(const std::string& style) override { m_note.setStyle(style); }
    TColor color() const override { return m_note.color(); }
    void applyColor(TColor colour) override { m_note.setColor(colour); }
    fs::path colourFolder(const std::string& style) const override {
        // A style that cannot be resolved in the note's kind folder yields an empty path.
        const auto folder = resolveMediaName(m_note.kindFolder(), style);
        return folder ? *folder : fs::path();
    }
    bool hasGlyph() const override { return true; }
    std::string glyph() const override { return m_note.glyph(); }
    void applyGlyph(const std::string& name) override { m_note.setGlyph(name); }

private:
    // Held by reference, so the target must not outlive the note. ~TNoteFrame() frees a style page
    // that still edits the frame's note.
    TKNote& m_note;
};

} // namespace

TNoteFrame::TNoteFrame(QWidget* parent) : TTextObjectFrame(parent) {
    setObjectName(QStringLiteral("NoteFrame"));
    resize(kWidth, kHeight);

    edName = new QLineEdit(this);
    // Set before textChanged is connected below, so this initial text does not reach
    // onEdNameChange().
    edName->setText(QStringLiteral("Note 1"));
    edName->setGeometry(4, 4, 130, 22);

    pfStyle = new TPopupForm(this);
    pfStyle->setToolTip(QStringLiteral("Style"));
    pfStyle->setGeometry(140, 3, 110, 24);

    // A container of its own lets setNote() hide the continue button as a whole and use the
    // container's position and width to place the text button.
    pCTC = new QWidget(this);
    pCTC->setGeometry(254, 0, 48, kHeight);
    pfCTC = new TPopupForm(pCTC);
    pfCTC->setToolTip(QStringLiteral("Click to Continue"));
    pfCTC->setGeometry(0, 3, 44, 24);

    btTextEdit = new TToolBtn(this);
    btTextEdit->setToolTip(QStringLiteral("Text"));
    btTextEdit->setCaption(QStringLiteral("Text"));
    btTextEdit->setGlyph(textButtonGlyph());
    btTextEdit->setGeometry(302, 3, 56, 24);

    pfTTS = new TPopupForm(this);
    pfTTS->setToolTip(QStringLiteral("Text-To-Speech"));
    pfTTS->setGeometry(362, 3, 44, 24);

    btFontColor = new TColorBtn(this);
    btFontColor->setToolTip(QStringLiteral("Text Color"));
    btFontColor->setStyle(TColorBtnStyle::csText);
    btFontColor->setAllObjCaption(kApplyTitle);
    btFontColor->setGeometry(410, 3, 40, 24);

    // The lambda reads m_note when it is called, so the popup follows a later setNote().
    pfPosition = makePositionPopup(
        this, 454, 3, [this]() -> TKBase* { return m_note; }, [this] { markModified(); });
    for (TPopupForm* popup : {pfStyle, pfCTC, pfTTS, pfPosition})
        setPopupArrows(popup);

    connect(edName, &QLineEdit::textChanged, this, &TNoteFrame::onEdNameChange);
    connect(btTextEdit, &TToolBtn::clicked, this, &TNoteFrame::onBtTextEditClick);
    connect(pfStyle, &TPopupForm::formPopupActivate, this, &TNoteFrame::onPfStyleOpen);
    connect(pfStyle, &TPopupForm::formPopupDeactivate, this, &TNoteFrame::onPfStyleClose);
    connect(pfCTC, &TPopupForm::formPopupActivate, this, &TNoteFrame::onPfCTCOpen);
    connect(pfCTC, &TPopupForm::formPopupDeactivate, this, &TNoteFrame::onPfCTCClose);
    connect(pfTTS, &TPopupForm::formPopupActivate, this, &TNoteFrame::onPfTTSOpen);
    connect(pfTTS, &TPopupForm::formPopupDeactivate, this, &TNoteFrame::onPfTTSClose);
    connect(btFontColor, &TColorBtn::colorSelected, this, &TNoteFrame::onBtFontColorSelected);
}

// The two pages are shared instances that may by now belong to another note, so each is freed only
// if it still refers to this one. A page left behind would go on using the note after its frame is
// gone.
TNoteFrame::~TNoteFrame() {
    if (TLFrame::instance() && m_note && &TLFrame::instance()->target()->object() == m_note)
        TLFrame::freeInstance();
    if (TClickContinueFrame::instance() && TClickContinueFrame::instance()->object() == m_note)
        TClickContinueFrame::freeInstance();
}

TNoteFrame* TNoteFrame::createFor(QWidget* panel, TKNote& note) {
    // Only direct children are listed, because deleting a widget also deletes its descendants; a
    // recursive list would contain pointers that are already dead.
    if (panel)
        qDeleteAll(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* frame = new TNoteFrame(panel);
    frame->setNote(&note);
    frame->show();
    return frame;
}

void TNoteFrame::setNote(TKNote* note) {
    // Filling edName emits textChanged and so reaches onEdNameChange(); the flag marks this span
    // as loading and not as an edit by the author.
    m_loading = true;
    m_note = note;
    setObject(note);
    // With null the controls keep what they last showed; only the binding is cleared.
    if (note) {
        edName->setText(QString::fromStdString(note->name()));
        pfStyle->setCaption(QString::fromStdString(note->style()));
        btFontColor->setSelectedColor(getRTFTextColor(note->text()));
        // A note of an event has no continue button: the text button takes
        // its place.
        const bool inEvent = note->eventOwner() != nullptr;
        pCTC->setVisible(!inEvent);
        // The container starts at 254 and is 48 wide, so the button normally stands at 302 and
        // moves to 254 for a note of an event. Both cases are set, because the frame can be given
        // one note after another.
        btTextEdit->move(inEvent ? pCTC->x() : pCTC->x() + pCTC->width(), 3);
        updateGlyphs();
    }
    m_loading = false;
}

void TNoteFrame::updateGlyphs() {
    if (!m_note)
        return;
    pfCTC->setLeftGlyph(TBalloonFrame::glyph(m_note->continueSettings().clickToContinue
                                                 ? TBalloonFrame::kGlyphContinueOn
                                                 : TBalloonFrame::kGlyphContinueOff));
    pfTTS->setLeftGlyph(TBalloonFrame::glyph(m_note->hasSpeech() ? TBalloonFrame::kGlyphSpeech
                                                                 : TBalloonFrame::kGlyphNoSpeech));
    pfCTC->update();
    pfTTS->update();
}

void TNoteFrame::onEdNameChange(const QString& name) {
    renameObject(name);
}

void TNoteFrame::onBtTextEditClick() {
    startTextEditing();
}

void TNoteFrame::rememberStyle(const TKNote& note) {
    TProgramSettings& s = programSettings();
    // The settings blocks are numbered one above the kind's value.
    const int block = int(note.noteKind()) + 1;
    // For normal notes the style is remembered only if the program setting asks for it; for other
    // kinds it is always kept. The glyph and colour below are stored in either case.
    if (note.noteKind() != kNoteNormal || s.rememberLastStyle())
        s.setNoteStyle(block, note.style());
    s.setNoteSubStyle(block, note.glyph());
    s.setNoteColour(block, note.color().value());
}

void TNoteFrame::onPfStyleOpen(TPopupWindow* popup) {
    if (!m_note || !popup)
        return;
    // Ownership of the target passes to the page. From then on choices made there go straight into
    // the note through NoteTarget.
    TLFrame::showFor(*popup, std::make_unique<NoteTarget>(*m_note), m_note->style(),
                     m_note->kindFolder());
}

void TNoteFrame::onPfStyleClose(TPopupWindow*) {
    TLFrame* page = TLFrame::instance();
    if (!m_note || !page)
        return;
    // The note already holds the chosen style, so closing only has to show it, remember it and, on
    // request, copy it to other notes.
    pfStyle->setCaption(QString::fromStdString(m_note->style()));
    rememberStyle(*m_note);
    // The box must be read before freeInstance() destroys the page.
    if (page->applyToAll()) {
        applyStyleToAll(*m_note);
        refreshThumbnails();
    }
    TLFrame::freeInstance();
    repaintCanvas();
    markModified();
}

void TNoteFrame::onPfCTCOpen(TPopupWindow* popup) {
    if (!m_note || !popup)
        return;
    TClickContinueFrame* page = TClickContinueFrame::showFor(*popup, *m_note);
    // Passes the page's request on as this frame's own signal, so listeners need not know the
    // page.
    connect(page, &TClickContinueFrame::timelineRefreshRequested, this,
            &TNoteFrame::timelineRefreshRequested);
}

void TNoteFrame::onPfCTCClose(TPopupWindow*) {
    TClickContinueFrame* page = TClickContinueFrame::instance();
    if (!m_note || !page)
        return;
    if (page->applyToAll()) {
        applyContinueToAll(*m_note);
        refreshThumbnails();
        markModified();
    }
    // Click to continue may have been switched in the popup, so the button's glyph is chosen again
    // from the note.
    updateGlyphs();
    emit timelineRefreshRequested();
    TClickContinueFrame::freeInstance();
    repaintCanvas();
}

void TNoteFrame::onPfTTSOpen(TPopupWindow* popup) {
    openSpeechPage(popup);
}

void TNoteFrame::onPfTTSClose(TPopupWindow*) {
    closeSpeechPage();
}

void TNoteFrame::resetSpeechFrames() {
    if (m_note)
        m_note->resetSpeechFrames();
}

bool TNoteFrame::confirmSpeechPassOfKind() {
    // Without a note there is nothing to ask about, so the answer is true; the two passes below
    // answer false in that case because nothing was done.
    return !m_note || confirmSpeechPass(*m_note);
}

bool TNoteFrame::applySpeechPass() {
    return m_note && applySpeechToAll(*m_note);
}

bool TNoteFrame::applyTextColorPass() {
    return m_note && applyTextColorToAll(*m_note);
}

void TNoteFrame::onBtFontColorSelected() {
    colourText(btFontColor->selectedColor(), btFontColor->allObjChecked());
}

// ---- Apply to all ----------------------------------------------------------------------------

bool TNoteFrame::applyStyleToAll(TKNote& source) {
    return applyToAllOfKind<TKNote>(source, kApplyTitle, [&](TKNote& n) {
        // Styles are looked up in the folder of the note's kind, so a style is copied only within
        // the same kind. This step has no test for event notes, unlike the continue and text
        // colour steps.
        if (n.noteKind() != source.noteKind() || &n == &source)
            return false;
        // Equal style, colour and glyph mean no change, so the note is left alone and reported as
        // unchanged.
        if (n.style() == source.style() && n.color() == source.color() &&
            n.glyph() == source.glyph())
            return false;
        n.setStyle(source.style());
        n.setColor(source.color());
        n.setGlyph(source.glyph());
        return true;
    });
}

bool TNoteFrame::applyContinueToAll(TKNote& source) {
    const TKContinueSettings s = source.continueSettings();
    const bool done = applyToAllOfKind<TKNote>(source, kApplyTitle, [&](TKNote& n) {
        // Notes of an event have no continue button, so the settings do not apply to them.
        if (n.eventOwner() || &n == &source)
            return false;
        // A copy, not a reference: the setters below change the note, and the final comparison
        // needs the earlier state.
        const TKContinueSettings before = n.continueSettings();
        // The click flag, button colours and caption go only to notes of the source's kind. The
        // mode, band and font settings after this block go to every kind.
        if (n.noteKind() == source.noteKind()) {
            n.setClickToContinue(s.clickToContinue);
            n.setButtonBorderColor(s.buttonBorderColor);
            n.setButtonFillColor(s.buttonFillColor);
            n.setButtonTextColor(s.buttonTextColor);
            n.setButtonCaption(s.buttonCaption);
        }
        n.setButtonUsesText(s.buttonUsesText);
        n.setButtonMode(s.buttonMode);
        n.setBandColor(s.bandColor);
        n.setBandAlpha(s.bandAlpha);
        n.setBandRolloverColor(s.bandRolloverColor);
        n.setBandRolloverAlpha(s.bandRolloverAlpha);
        n.setButtonFontName(s.buttonFontName);
        n.setButtonFontSize(s.buttonFontSize);
        n.setButtonFontStyle(s.buttonFontStyle);
        return !(n.continueSettings() == before);
    });
    // Runs whatever the pass answered, since notes reached before an early end keep their new
    // settings.
    if (TKProject* project = projectOfObject(source))
        project->projectModified();
    return done;
}

bool TNoteFrame::applySpeechToAll(TKNote& source) {
    return applySpeechToAllOfKind(source, kApplyTitle);
}

bool TNoteFrame::applyTextColorToAll(TKNote& source) {
    // Read once from the source, so each note gets the same colour. The kind is not compared, so
    // the colour spreads across kinds.
    const TColor colour = getRTFTextColor(source.text());
    return applyToAllOfKind<TKNote>(source, kApplyTitle, [&](TKNote& n) {
        if (n.eventOwner() || &n == &source)
            return false;
        const std::string text = setRTFTextColor(colour, n.text());
        // Comparing the resulting text shows whether recolouring had an effect; a note that
        // already has the colour throughout is not written again.
        if (text == n.text())
            return false;
        n.setText(text);
        return true;
    });
}

} // namespace sc
