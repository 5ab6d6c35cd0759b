// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/balloon_frame.h"

#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/control_glyphs.h"
#include "common/ui/knob.h"
#include "common/ui/progress_window.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/translator.h"
#include "common/ui/value_controls.h"
#include "model/job_relay.h"
#include "model/project.h"
#include "model/slide.h"
#include "objects/balloon.h"
#include "objects/spoken_text.h"
#include "objects/ui/apply_to_all.h"
#include "objects/ui/click_continue_frame.h"
#include "objects/ui/frame_glyphs.h"
#include "objects/ui/object_pages.h"
#include "objects/ui/speech_page.h"
#include "objects/ui/style_list_page.h"
#include "objects/ui/text_object_frame.h"
#include "recording/speech_engine.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace sc {

namespace {

// Edits the current balloon from a strip of controls. setBalloon loads the values while m_loading
// mutes the handlers; after that each handler writes its change into the balloon, repaints the
// canvas where the change shows there and marks the project modified. The style, continue and
// speech popups build their page when they open, and the closing handler reads the page's
// apply-to-all box before freeing the page. The static apply-to-all steps share runOverProject and
// report for each balloon whether it changed. The balloon is borrowed, not owned, and may be null,
// so the handlers test it first.
const Translator* g_dictionary = nullptr;

// Used both as the caption of the text colour's apply-to-all box and as the title of the runs, so
// the two read the same.
const QString kApplyTitle = QStringLiteral("Apply to all balloons");

// Paints one 16 by 16 popup glyph on a transparent ground. The index picks two things on its own:
// the colour (1 and 3 are blue, 0 and 2 grey) and the shape (0 and 1 the play box, 2 and 3 the
// mouth). A new index therefore has to be fitted into both tests.
QImage drawGlyph(int index) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on =
        index == TBalloonFrame::kGlyphContinueOn || index == TBalloonFrame::kGlyphSpeech;
    const QColor ink = on ? QColor(30, 120, 210) : QColor(150, 150, 150);
    p.setPen(QPen(ink, 1.4));
    if (index <= TBalloonFrame::kGlyphContinueOn) {
        // A play triangle in a box: the movie goes on after a click.
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 2, 2);
        QPainterPath play;
        play.moveTo(6, 5.5);
        play.lineTo(11, 8);
        play.lineTo(6, 10.5);
        play.closeSubpath();
        p.setBrush(ink);
        p.drawPath(play);
    } else {
        // A mouth with sound waves.
        p.setBrush(ink);
        p.drawEllipse(QRectF(1.5, 5, 7, 6));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at -60 and spanning 120 degrees gives a wave that opens evenly to the right of
        // the mouth.
        p.drawArc(QRectF(6, 4, 6, 8), -60 * 16, 120 * 16);
        p.drawArc(QRectF(6, 1.5, 9, 13), -60 * 16, 120 * 16);
    }
    return image;
}

// Gives null when the balloon's scene is not a TKSlide.
TKSlide* slideOf(const TKBalloon& balloon) {
    return dynamic_cast<TKSlide*>(&balloon.scene());
}

TKProject* projectOf(const TKBalloon& balloon) {
    return projectOfObject(balloon);
}

// Runs step over every balloon of the source's project (see runApplyToAll).
bool runOverProject(TKBalloon& source,
                    const std::function<bool(TKSlide& slide, TKBalloon& balloon)>& step,
                    bool countBalloons = false, bool* visited = nullptr) {
    // Adapts the step to a callback that takes only the balloon, by looking up the slide for it.
    // countBalloons and visited pass straight through.
    return applyToAllOfKind<TKBalloon>(
        source, kApplyTitle, [&step](TKBalloon& b) { return step(*slideOf(b), b); }, countBalloons,
        visited);
}

} // namespace

// ---- Frame -----------------------------------------------------------------------------------

QImage TBalloonFrame::glyph(int index) {
    // Drawn once, on the first call, and kept for the life of the process. The returned images
    // share the pixel data until somebody writes to one.
    static const std::array<QImage, 4> glyphs = {drawGlyph(0), drawGlyph(1), drawGlyph(2),
                                                 drawGlyph(3)};
    // An index outside the table falls back to the nearest end: -1 gives glyph 0 and 7 gives glyph
    // 3.
    return glyphs[size_t(std::clamp(index, 0, 3))];
}

// Call this before making frames: the constructor hands the pointer to pfStyle, and a frame that
// already exists is not told of a later change. The translator has to outlive the frames that use
// it.
void TBalloonFrame::setDictionary(const Translator* dictionary) {
    g_dictionary = dictionary;
}

void TBalloonFrame::setSpeechEnvironment(const TTSEnvironment& env) {
    setFrameSpeechEnvironment(env);
}

const TTSEnvironment& TBalloonFrame::speechEnvironment() {
    return frameSpeechEnvironment();
}

// Lays the controls out at fixed places, then connects them. The texts set here are placeholders
// until setBalloon runs, and since they are set before the connects they reach no handler.
TBalloonFrame::TBalloonFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BalloonFrame"));
    resize(kWidth, kHeight);

    edName = new QLineEdit(this);
    edName->setText(QStringLiteral("Balloon 1"));
    edName->setGeometry(4, 4, 130, 22);

    pfStyle = new TPopupForm(this);
    pfStyle->setToolTip(QStringLiteral("Style"));
    pfStyle->setDictionary(g_dictionary);
    pfStyle->setGeometry(140, 3, 110, 24);

    // The continue button and the angle controls each sit in a container of their own, so that
    // setBalloon can hide the one and move the other as a block.
    pCTC = new QWidget(this);
    pCTC->setGeometry(254, 0, 48, kHeight);
    pfCTC = new TPopupForm(pCTC);
    pfCTC->setToolTip(QStringLiteral("Click to Continue"));
    pfCTC->setGeometry(0, 3, 44, 24);

    pAngle = new QWidget(this);
    pAngle->setGeometry(302, 0, 86, kHeight);
    lbAngle = new QLabel(QStringLiteral("Angle"), pAngle);
    lbAngle->setGeometry(0, 7, 40, 16);
    knob = new TKnob(pAngle);
    knob->setToolTip(QStringLiteral("Orientation"));
    knob->setGeometry(44, 1, 28, 28);

    pfTTS = new TPopupForm(this);
    pfTTS->setToolTip(QStringLiteral("Text-To-Speech"));
    pfTTS->setGeometry(392, 3, 44, 24);

    btFontColor = new TColorBtn(this);
    btFontColor->setToolTip(QStringLiteral("Text Color"));
    btFontColor->setStyle(TColorBtnStyle::csText);
    btFontColor->setAllObjCaption(kApplyTitle);
    btFontColor->setGeometry(440, 3, 40, 24);

    btText = new TToolBtn(this);
    btText->setToolTip(QStringLiteral("Text"));
    btText->setCaption(QStringLiteral("Text"));
    btText->setGlyph(textButtonGlyph());
    btText->setGrouped(false);
    btText->setGeometry(484, 3, 56, 24);

    // The position page belongs to the scene editor, which plugs it in.
    pfPosition = makePositionPopup(
        this, 544, 3, [this]() -> TKBase* { return m_balloon; }, [this] { markModified(); });

    for (TPopupForm* popup : {pfStyle, pfCTC, pfTTS, pfPosition})
        setPopupArrows(popup);

    // The knob, the name box and the colour button can also fire when setBalloon fills them, which
    // is why their handlers test m_loading.
    connect(knob, &TKnob::changed, this, &TBalloonFrame::onKnobChange);
    connect(btText, &TToolBtn::clicked, this, &TBalloonFrame::onBtTextEditClick);
    connect(edName, &QLineEdit::textChanged, this, &TBalloonFrame::onEdNameChange);
    connect(pfStyle, &TPopupForm::formPopupActivate, this,
            &TBalloonFrame::onPfStyleFormPopupActivate);
    connect(pfStyle, &TPopupForm::formPopupDeactivate, this,
            &TBalloonFrame::onPfStyleFormPopupDeactivate);
    connect(pfCTC, &TPopupForm::formPopupActivate, this, &TBalloonFrame::onPfCTCFormPopupActivate);
    connect(pfCTC, &TPopupForm::formPopupDeactivate, this,
            &TBalloonFrame::onPfCTCFormPopupDeactivate);
    connect(pfTTS, &TPopupForm::formPopupActivate, this, &TBalloonFrame::onPfTTSFormPopupActivate);
    connect(pfTTS, &TPopupForm::formPopupDeactivate, this,
            &TBalloonFrame::onPfTTSFormPopupDeactivate);
    connect(btFontColor, &TColorBtn::colorSelected, this,
            &TBalloonFrame::onBtFontColorColorSelected);
}

TBalloonFrame::~TBalloonFrame() {
    // Pages still open are freed with their popups; forget the ones of this
    // balloon so no page outlives it.
    if (TLFrame::instance() && m_balloon && &TLFrame::instance()->target()->object() == m_balloon)
        TLFrame::freeInstance();
    if (TClickContinueFrame::instance() && TClickContinueFrame::instance()->object() == m_balloon)
        TClickContinueFrame::freeInstance();
    // The QPointer is null if the popup has already destroyed the page, and deleting null does
    // nothing, so the page cannot be freed twice.
    delete m_speechPage.data();
}

TBalloonFrame* TBalloonFrame::createFor(QWidget* panel, TKBalloon& balloon) {
    // Only direct children are listed, because each of them deletes its own children. They are
    // deleted at once and not through deleteLater, so do not call this from a handler of a control
    // inside the panel.
    if (panel)
        qDeleteAll(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* frame = new TBalloonFrame(panel);
    frame->setBalloon(&balloon);
    frame->show();
    return frame;
}

// Null is allowed: the frame is disabled and keeps showing the last values. The balloon must stay
// alive until it is replaced here or the frame is gone.
void TBalloonFrame::setBalloon(TKBalloon* balloon) {
    // Filling the controls emits their change signals. Without this flag the handlers would take
    // the loading for user edits, write back into the balloon and mark the project modified.
    m_loading = true;
    m_balloon = balloon;
    setEnabled(balloon != nullptr);
    if (balloon) {
        edName->setText(QString::fromStdString(balloon->name()));
        pfStyle->setCaption(QString::fromStdString(balloon->style()));
        btFontColor->setSelectedColor(getRTFTextColor(balloon->text()));
        // Cuts the fraction and brings the angle into one turn: 725.4 becomes 725 and then 5.
        knob->setPosition(int(balloon->tailAngle()) % 360);
        // A balloon of an event has no continue button: the angle takes its
        // place.
        const bool inEvent = balloon->eventOwner() != nullptr;
        pCTC->setVisible(!inEvent);
        // With the fixed layout the angle block goes to x = 254 for a balloon of an event and to
        // 254 + 48 = 302 for others. The place of pCTC can be read while it is hidden.
        pAngle->move(inEvent ? pCTC->x() : pCTC->x() + pCTC->width(), 0);
        updateGlyphs();
    }
    m_loading = false;
}

// Shows the balloon's continue and speech state on the two popup buttons. The buttons do not watch
// the balloon, so call this after whatever may have changed either state.
void TBalloonFrame::updateGlyphs() {
    if (!m_balloon)
        return;
    pfCTC->setLeftGlyph(glyph(m_balloon->continueSettings().clickToContinue ? kGlyphContinueOn
                                                                            : kGlyphContinueOff));
    pfTTS->setLeftGlyph(glyph(m_balloon->hasSpeech() ? kGlyphSpeech : kGlyphNoSpeech));
    pfCTC->update();
    pfTTS->update();
}

void TBalloonFrame::repaintCanvas() {
    if (m_balloon)
        m_balloon->scene().repaintCanvas();
}

// Tells the project first and the listeners second, so a slot on projectModified already finds the
// project marked.
void TBalloonFrame::markModified() {
    if (!m_balloon)
        return;
    markObjectProjectModified(*m_balloon);
    emit projectModified();
}

// The signal goes out even without a balloon; only the notice about stale scenes needs one.
void TBalloonFrame::refreshThumbnails() {
    if (m_balloon)
        notifyStaleThumbnails(*m_balloon);
    emit thumbnailsChanged();
}

// ---- Handlers --------------------------------------------------------------------------------

void TBalloonFrame::onKnobChange(int position) {
    if (m_loading || !m_balloon)
        return;
    // Compares whole degrees, so a knob that reports 45 for a balloon at 45.7 leaves the fraction
    // alone and does not mark the project modified.
    if (int(m_balloon->tailAngle()) == position)
        return;
    m_balloon->setTailAngle(position);
    repaintCanvas();
    markModified();
}

void TBalloonFrame::onBtTextEditClick() {
    if (m_balloon)
        m_balloon->setEditing(true);
}

// Runs on every change of the text, so the balloon follows each keystroke and there is no separate
// commit step.
void TBalloonFrame::onEdNameChange(const QString& text) {
    if (m_loading || !m_balloon)
        return;
    m_balloon->setName(text.toStdString());
    markModified();
}

namespace {

// The style settings the style step compares and copies.
struct StyleFields {
    std::string style, shape;
    TColor color, body, border;
    int32_t borderWidth = 0;
    bool rounded = false, bevel = false, shadow = false;
    // Copies the values out of the balloon, so the object stays as it was when the balloon changes
    // later.
    explicit StyleFields(const TKBalloon& b)
        : style(b.style()), shape(b.shape()), color(b.color()), body(b.customBodyColor()),
          border(b.customBorderColor()), borderWidth(b.customBorderWidth()),
          rounded(b.customRoundedCorners()), bevel(b.customBevel()), shadow(b.customShadow()) {}
    // Compares member by member. A new style setting needs a member, its place in the constructor
    // and a setter call in applyStyleToAll; otherwise its changes are neither noticed nor copied.
    bool operator==(const StyleFields&) const = default;
};

} // namespace

// Gives the header a name it can forward-declare for m_styleBefore, since StyleFields lives in an
// unnamed namespace of this source file.
struct TBalloonFrame::StyleSnapshot {
    StyleFields fields;
};

void TBalloonFrame::onPfStyleFormPopupActivate(TPopupWindow* popup) {
    if (!m_balloon || !popup)
        return;
    // Taken before the page appears, because the page works on the balloon itself and the old
    // values could not be recovered when it closes.
    m_styleBefore = std::make_unique<StyleSnapshot>(StyleSnapshot{StyleFields(*m_balloon)});
    TLFrame::showFor(*popup, *m_balloon, m_balloon->style(), fs::path(ucommon().balloonsFolder));
}

// Takes over what the style page did to the balloon. The page must stay alive until its
// apply-to-all box has been read, and a second call after it is freed returns at the test above.
void TBalloonFrame::onPfStyleFormPopupDeactivate(TPopupWindow*) {
    TLFrame* page = TLFrame::instance();
    if (!m_balloon || !page)
        return;
    TKBalloon& b = *m_balloon;
    pfStyle->setCaption(QString::fromStdString(b.style()));
    TProgramSettings& settings = programSettings();
    // The balloon's style, colour and shape are stored together as the last used ones, whether or
    // not this visit changed them.
    if (settings.rememberLastStyle()) {
        settings.setBalloonStyle(b.style());
        settings.setBalloonStyleColour(b.color().value());
        settings.setBalloonShape(b.shape());
    }
    // Without a snapshot the style counts as changed, so an edit is never lost for want of
    // something to compare with.
    bool changed = !m_styleBefore || !(StyleFields(b) == m_styleBefore->fields);
    m_styleBefore.reset();
    if (page->applyToAll()) {
        applyStyleToAll(b);
        refreshThumbnails();
        // Other balloons may have changed even if this one did not, so the project is marked
        // whatever the comparison said.
        changed = true;
    }
    TLFrame::freeInstance();
    repaintCanvas();
    if (changed)
        markModified();
}

void TBalloonFrame::onPfCTCFormPopupActivate(TPopupWindow* popup) {
    if (!m_balloon || !popup)
        return;
    TClickContinueFrame* page = TClickContinueFrame::showFor(*popup, *m_balloon);
    // Passes the page's request on as the frame's own signal, so listeners need to connect to the
    // frame only and not to a page that comes and goes.
    connect(page, &TClickContinueFrame::timelineRefreshRequested, this,
            &TBalloonFrame::timelineRefreshRequested);
}

// The project is marked here only when the settings went to the other balloons. The glyphs are
// refreshed in either case, as the page may have switched click-to-continue.
void TBalloonFrame::onPfCTCFormPopupDeactivate(TPopupWindow*) {
    TClickContinueFrame* page = TClickContinueFrame::instance();
    if (!m_balloon || !page)
        return;
    if (page->applyToAll()) {
        applyContinueToAll(*m_balloon);
        refreshThumbnails();
        emit timelineRefreshRequested();
        markModified();
    }
    updateGlyphs();
    TClickContinueFrame::freeInstance();
    repaintCanvas();
}

void TBalloonFrame::onPfTTSFormPopupActivate(TPopupWindow* popup) {
    if (!m_balloon || !popup)
        return;
    // Drops a page left from an earlier opening before making the new one; the closing handler
    // normally has done so already.
    delete m_speechPage.data();
    m_speechPage = new TTTSFrame();
    popup->hostPage(m_speechPage);
    m_speechPage->load(*m_balloon);
}

// Stops the page's timer before the possibly long run over the project, then deletes the page at
// once. The QPointer turns null with it, so a second call returns early.
void TBalloonFrame::onPfTTSFormPopupDeactivate(TPopupWindow*) {
    if (!m_balloon || !m_speechPage)
        return;
    m_balloon->resetSpeechFrames();
    m_speechPage->stopTimer();
    // The confirmation is asked only when the box is ticked, and declining it leaves the other
    // balloons as they are.
    if (m_speechPage->applyToAll() && confirmSpeechPass(*m_balloon))
        applySpeechToAll(*m_balloon);
    updateGlyphs();
    emit timelineRefreshRequested();
    delete m_speechPage.data();
}

void TBalloonFrame::onBtFontColorColorSelected() {
    if (m_loading || !m_balloon)
        return;
    // The colour is part of the balloon's rich text, so the text is rewritten with it. This has to
    // come before applyTextColorToAll, which reads the colour back from this very text.
    m_balloon->setText(setRTFTextColor(btFontColor->selectedColor(), m_balloon->text()));
    if (btFontColor->allObjChecked()) {
        applyTextColorToAll(*m_balloon);
        refreshThumbnails();
    }
    repaintCanvas();
    markModified();
}

// ---- Apply to all ----------------------------------------------------------------------------

bool TBalloonFrame::applyStyleToAll(TKBalloon& source) {
    // A copy of the wanted values. The source equals it and is therefore skipped by the comparison
    // below, without a test of its own.
    const StyleFields wanted(source);
    return runOverProject(source, [&](TKSlide&, TKBalloon& b) {
        if (StyleFields(b) == wanted)
            return false;
        b.setStyle(wanted.style);
        b.setShape(wanted.shape);
        b.setColor(wanted.color);
        b.setCustomBodyColor(wanted.body);
        b.setCustomBorderColor(wanted.border);
        b.setCustomBorderWidth(wanted.borderWidth);
        b.setCustomRoundedCorners(wanted.rounded);
        b.setCustomBevel(wanted.bevel);
        b.setCustomShadow(wanted.shadow);
        // Comes after the setters so that the skin is loaded with all the new values in place.
        // Balloons that already match returned earlier and are spared the loading.
        b.loadSkin();
        return true;
    });
}

bool TBalloonFrame::applyContinueToAll(TKBalloon& source) {
    const TKContinueSettings s = source.continueSettings();
    return runOverProject(source, [&](TKSlide&, TKBalloon& b) {
        // Balloons of an event have no continue button, so they receive nothing.
        if (b.eventOwner() || &b == &source)
            return false;
        // Copied before the first setter runs, so each comparison below sees the balloon as it was
        // at the start.
        const TKContinueSettings o = b.continueSettings();
        bool changed = false;
        // Calls the setter only for a value that differs and remembers that one did. If only
        // bandAlpha and buttonMode differ, two setters run and the step returns true. A new
        // continue setting needs a line of its own here.
        auto set = [&changed](bool differs, const auto& apply) {
            if (differs) {
                apply();
                changed = true;
            }
        };
        set(o.clickToContinue != s.clickToContinue,
            [&] { b.setClickToContinue(s.clickToContinue); });
        set(o.buttonBorderColor != s.buttonBorderColor,
            [&] { b.setButtonBorderColor(s.buttonBorderColor); });
        set(o.buttonFillColor != s.buttonFillColor,
            [&] { b.setButtonFillColor(s.buttonFillColor); });
        set(o.buttonTextColor != s.buttonTextColor,
            [&] { b.setButtonTextColor(s.buttonTextColor); });
        set(o.buttonCaption != s.buttonCaption, [&] { b.setButtonCaption(s.buttonCaption); });
        set(o.buttonUsesText != s.buttonUsesText, [&] { b.setButtonUsesText(s.buttonUsesText); });
        set(o.buttonMode != s.buttonMode, [&] { b.setButtonMode(s.buttonMode); });
        set(o.bandColor != s.bandColor, [&] { b.setBandColor(s.bandColor); });
        set(o.bandAlpha != s.bandAlpha, [&] { b.setBandAlpha(s.bandAlpha); });
        set(o.bandRolloverColor != s.bandRolloverColor,
            [&] { b.setBandRolloverColor(s.bandRolloverColor); });
        set(o.bandRolloverAlpha != s.bandRolloverAlpha,
            [&] { b.setBandRolloverAlpha(s.bandRolloverAlpha); });
        set(o.buttonFontName != s.buttonFontName, [&] { b.setButtonFontName(s.buttonFontName); });
        set(o.buttonFontSize != s.buttonFontSize, [&] { b.setButtonFontSize(s.buttonFontSize); });
        set(o.buttonFontStyle != s.buttonFontStyle,
            [&] { b.setButtonFontStyle(s.buttonFontStyle); });
        return changed;
    });
}

// Copies only whether there is speech, not the source's sound: if the source speaks, every other
// balloon generates its own, otherwise their speech files are removed.
bool TBalloonFrame::applySpeechToAll(TKBalloon& source) {
    const bool speech = source.hasSpeech();
    bool visited = false;
    const bool done = runOverProject(
        source,
        [&](TKSlide&, TKBalloon& b) {
            // Done ahead of the source test, so the source's speech frames are reset as well.
            b.resetSpeechFrames();
            if (&b == &source)
                return false;
            if (speech)
                return b.generateSpeech(frameSpeechEnvironment());
            const fs::path file = b.getSpeechFileName();
            std::error_code ec;
            // With the error code, remove does not throw. It returns false for a file that does
            // not exist or cannot be removed, so such a balloon counts as unchanged.
            return !file.empty() && fs::remove(file, ec);
        },
        true, &visited);
    // Depends on visited and not on done, so a run that ends with false can still mark the
    // project.
    if (visited)
        if (TKProject* project = projectOf(source))
            project->projectModified();
    return done;
}

bool TBalloonFrame::applyTextColorToAll(TKBalloon& source) {
    const TColor colour = getRTFTextColor(source.text());
    return runOverProject(source, [&](TKSlide&, TKBalloon& b) {
        if (b.eventOwner() || &b == &source)
            return false;
        const std::string text = setRTFTextColor(colour, b.text());
        // Compares the whole rewritten text, so a balloon whose text comes out identical is not
        // touched or reported as changed.
        if (text == b.text())
            return false;
        b.setText(text);
        return true;
    });
}

} // namespace sc
