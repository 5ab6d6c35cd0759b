// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/ui/slide_form.h"

#include "common/text_utils.h"
#include "common/ui/control_glyphs.h"
#include "common/ui/progress_window.h"
#include "model/job_relay.h"
#include "model/project.h"
#include "model/slide.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <optional>

namespace sc {

namespace {

// Side of the square glyphs in pixels. The coordinates in drawGlyph are laid out for 16, so
// changing this alone would not scale the pictures.
constexpr int kGlyphSide = 16;

// Describes one popup button: the page it opens, its tooltip, its caption and its width in pixels.
// An empty caption means that the button shows a glyph instead.
struct PopupEntry {
    TSlidePageKind kind;
    const char* hint;
    const char* caption;
    int width;
};

// The constructor picks these entries by position, so reordering them means changing its indexes
// too. The panel sizes there are also built from these widths.
constexpr PopupEntry kPopups[kSlidePageCount] = {
    {TSlidePageKind::Note, "Note", "", 44},
    {TSlidePageKind::Audio, "Background Audio", "", 44},
    {TSlidePageKind::Keystroke, "Keystroke", "", 44},
    {TSlidePageKind::Image, "Background", "Background", 106},
    {TSlidePageKind::Position, "Start", "Start", 64},
    {TSlidePageKind::Action, "End Action", "End Action", 92},
    {TSlidePageKind::Character, "Character", "", 44},
};

// Pictures of the popups without a caption, after the four list glyphs.
enum { kGlyphNote = 4, kGlyphKeystroke = 5, kGlyphCharacter = 6, kGlyphCount = 7 };

// Paints one glyph on a transparent square. Indexes without a case of their own fall to the
// speaker in default, which tells audio from no audio by comparing with kGlyphAudio.
QImage drawGlyph(int index) {
    QImage image(kGlyphSide, kGlyphSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(60, 60, 60);
    p.setPen(QPen(ink, 1.4));
    switch (index) {
    case TSlideForm::kGlyphIncluded:
    case TSlideForm::kGlyphExcluded: {
        // An eye; struck through when the scene is left out of the movie.
        QPainterPath eye;
        eye.moveTo(1.5, 8);
        eye.quadTo(8, 1.5, 14.5, 8);
        eye.quadTo(8, 14.5, 1.5, 8);
        p.drawPath(eye);
        p.setBrush(ink);
        p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
        if (index == TSlideForm::kGlyphExcluded) {
            // The red pen is set after the eye has been drawn, so just the strike is red.
            p.setPen(QPen(QColor(200, 30, 30), 1.8));
            p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
        }
        break;
    }
    case kGlyphNote:
        // A sheet with lines.
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        // Draws three lines, at y = 5, 8 and 11.
        for (int y = 5; y <= 11; y += 3)
            p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
        break;
    case kGlyphKeystroke:
        // A key cap.
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 10), 2, 2);
        p.drawLine(QPointF(4.5, 10.5), QPointF(11.5, 10.5));
        break;
    case kGlyphCharacter:
        // A head and shoulders.
        p.drawEllipse(QPointF(8, 5), 3, 3);
        // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the
        // ellipse.
        p.drawArc(QRectF(2.5, 9.5, 11, 10), 0, 180 * 16);
        break;
    default: {
        // A speaker; with waves when the scene has audio, crossed out without.
        QPainterPath speaker;
        speaker.moveTo(2, 6);
        speaker.lineTo(5, 6);
        speaker.lineTo(9, 2.5);
        speaker.lineTo(9, 13.5);
        speaker.lineTo(5, 10);
        speaker.lineTo(2, 10);
        speaker.closeSubpath();
        p.setBrush(ink);
        p.drawPath(speaker);
        p.setBrush(Qt::NoBrush);
        if (index == TSlideForm::kGlyphAudio) {
            // From -60 degrees over a span of 120, so the waves open to the right, away from the
            // speaker.
            p.drawArc(QRectF(7, 5, 5, 6), -60 * 16, 120 * 16);
            p.drawArc(QRectF(7, 3, 8, 10), -60 * 16, 120 * 16);
        } else {
            p.setPen(QPen(QColor(200, 30, 30), 1.6));
            p.drawLine(QPointF(11, 6), QPointF(15, 10));
            p.drawLine(QPointF(15, 6), QPointF(11, 10));
        }
        break;
    }
    }
    return image;
}

} // namespace

// One table shared by all forms, indexed by TSlidePageKind and created on the first call. The
// reference is mutable so that pages can be entered; a kind whose create is empty has its button
// disabled by updatePopups.
std::array<TSlidePage, kSlidePageCount>& slidePages() {
    static std::array<TSlidePage, kSlidePageCount> pages;
    return pages;
}

QImage TSlideForm::glyph(int index) {
    // Drawn once, on the first call. The position in the array is the glyph index, so the order
    // must match the constants.
    static const std::array<QImage, kGlyphCount> glyphs = {drawGlyph(0),
                                                           drawGlyph(1),
                                                           drawGlyph(2),
                                                           drawGlyph(3),
                                                           drawGlyph(kGlyphNote),
                                                           drawGlyph(kGlyphKeystroke),
                                                           drawGlyph(kGlyphCharacter)};
    // An index out of range is pulled to the nearest end: -1 gives glyph 0 and 99 gives the
    // character glyph.
    return glyphs[size_t(std::clamp(index, 0, kGlyphCount - 1))];
}

bool TSlideForm::isRefusedNameChar(QChar c) {
    // The printable characters that Windows does not accept in file names.
    static const QString refused = QStringLiteral("\"*/:<>?\\|");
    return refused.contains(c);
}

TSlideForm::TSlideForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SlideForm"));
    resize(kWidth, kHeight);

    image32 = new QLabel(this);
    image32->setGeometry(4, 7, kGlyphSide, kGlyphSide);

    edName = new QLineEdit(this);
    edName->setGeometry(24, 4, 150, 22);
    // The filter brings key presses and focus changes to eventFilter: keys to refuse characters,
    // focus to keep and restore the name.
    edName->installEventFilter(this);

    iInclude = new QLabel(this);
    iInclude->setToolTip(QStringLiteral("Visibility"));
    iInclude->setGeometry(180, 7, kGlyphSide, kGlyphSide);
    iInclude->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so the mouse press is caught in eventFilter.
    iInclude->installEventFilter(this);

    // Popups left to right, some on panels of their own that hide with what
    // the scene lacks.
    int x = 204;
    // Builds one button and ties it to the handlers. `left` is relative to the given parent, so a
    // button on a panel of its own starts at 0.
    auto makePopup = [this](QWidget* parent, const PopupEntry& entry, int left) {
        auto* pf = new TPopupForm(parent);
        pf->setToolTip(QString::fromLatin1(entry.hint));
        pf->setCaption(QString::fromLatin1(entry.caption));
        pf->setGeometry(left, 3, entry.width, 24);
        const QImage& arrow = controlGlyph(ControlGlyph::DropDownArrow);
        QImage grey = arrow.copy();
        // Makes the disabled arrow by recolouring the pixels that are not fully transparent. Their
        // alpha is kept, so the soft edges stay.
        for (int y = 0; y < grey.height(); ++y)
            for (int px = 0; px < grey.width(); ++px)
                if (const int a = qAlpha(grey.pixel(px, y)))
                    grey.setPixel(px, y, qRgba(160, 160, 160, a));
        pf->setRightGlyph(arrow);
        pf->setDisableRightGlyph(grey);
        // Captured by value, because the handlers run long after this call's parameters are gone.
        const TSlidePageKind kind = entry.kind;
        connect(pf, &TPopupForm::formPopupActivate, this,
                [this, kind](TPopupWindow* popup) { onFormPopupActivate(kind, popup); });
        connect(pf, &TPopupForm::formPopupDeactivate, this,
                [this, kind](TPopupWindow* popup) { onFormPopupDeactivate(kind, popup); });
        return pf;
    };
    pfNote = makePopup(this, kPopups[0], x);
    pfNote->setLeftGlyph(glyph(kGlyphNote));
    // A button of 44 pixels and a gap of 4.
    x += 48;
    pfAudio = makePopup(this, kPopups[1], x);
    x += 48;
    pKeystroke = new QWidget(this);
    pKeystroke->setGeometry(x, 0, 48, kHeight);
    pfKeystroke = makePopup(pKeystroke, kPopups[2], 0);
    pfKeystroke->setLeftGlyph(glyph(kGlyphKeystroke));
    x += 48;
    pImage = new QWidget(this);
    // Holds two buttons: 106 + 4 puts the second at 110, and 110 + 64 + 4 gives 178. Sharing a
    // panel lets showProperties hide both at once.
    pImage->setGeometry(x, 0, 178, kHeight);
    pfImage = makePopup(pImage, kPopups[3], 0);
    pfPosition = makePopup(pImage, kPopups[4], 110);
    x += 178;
    pAction = new QWidget(this);
    pAction->setGeometry(x, 0, 96, kHeight);
    pfAction = makePopup(pAction, kPopups[5], 0);
    x += 96;
    pfCharacter = makePopup(this, kPopups[6], x);
    pfCharacter->setLeftGlyph(glyph(kGlyphCharacter));

    // Connected to textChanged, which also fires for setText; m_loading is what tells loading
    // apart from editing.
    connect(edName, &QLineEdit::textChanged, this, &TSlideForm::onEdNameChange);
}

TSlideForm::~TSlideForm() {
    // A page still open belongs to its popup, which the popup button frees.
}

// Reuses the form when it is the parent's first direct child. If the first child is something
// else, the parent's direct children are deleted and a new form takes their place.
TSlideForm* TSlideForm::showProperties(QWidget* parent, TKSlide& slide) {
    TSlideForm* form = nullptr;
    const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (!children.isEmpty()) {
        form = qobject_cast<TSlideForm*>(children.first());
        if (!form)
            qDeleteAll(children);
    }
    if (!form) {
        form = new TSlideForm(parent);
        // Qt does not show a child added to an already visible parent by itself.
        form->show();
    }
    form->showProperties(slide);
    return form;
}

// Maps a page kind to its button. updatePopups uses the result unchecked, so a new kind needs a
// case here.
TPopupForm* TSlideForm::popup(TSlidePageKind kind) const {
    switch (kind) {
    case TSlidePageKind::Note:
        return pfNote;
    case TSlidePageKind::Audio:
        return pfAudio;
    case TSlidePageKind::Keystroke:
        return pfKeystroke;
    case TSlidePageKind::Image:
        return pfImage;
    case TSlidePageKind::Position:
        return pfPosition;
    case TSlidePageKind::Action:
        return pfAction;
    case TSlidePageKind::Character:
        return pfCharacter;
    }
    return nullptr;
}

void TSlideForm::updatePopups() {
    for (int i = 0; i < kSlidePageCount; ++i) {
        // Needs the kinds to be numbered from 0 without gaps, as the same number also indexes
        // slidePages.
        const auto kind = TSlidePageKind(i);
        popup(kind)->setButtonEnabled(bool(slidePages()[size_t(i)].create));
    }
}

void TSlideForm::showProperties(TKSlide& slide) {
    // While this is set, onEdNameChange ignores the setText below; otherwise loading a scene would
    // rename it and mark the project modified.
    m_loading = true;
    // A bare pointer that the handlers use later, so the slide has to outlive its use by this
    // form.
    m_slide = &slide;
    // A blank scene has neither the Background nor the Start button.
    pImage->setVisible(!slide.isBlank());
    edName->setText(QString::fromStdString(slide.name()));
    pKeystroke->setVisible(slide.hasKeystrokes());
    pfAudio->setLeftGlyph(glyph(slide.audioItems().empty() ? kGlyphNoAudio : kGlyphAudio));
    updateIncludeGlyph();
    updatePopups();
    pfAudio->update();
    // Has to follow the setVisible calls, since hidden panels are skipped when the places are
    // worked out.
    layoutPopups();
    pfAction->setToolTip(QString::fromStdString(getEndActionName(slide.endAction().code)));
    m_loading = false;
}

// Moves the widgets sideways and keeps their y. The label spans 180 to 195, so the row starts at
// 204. With everything shown the panels follow at 300, 352 and 534; without keystrokes the image
// panel moves up to 300.
void TSlideForm::layoutPopups() {
    // The shown popups and panels side by side, the hidden ones leaving no gap.
    int x = iInclude->geometry().right() + 9;
    for (QWidget* w : {static_cast<QWidget*>(pfNote), static_cast<QWidget*>(pfAudio), pKeystroke,
                       pImage, pAction, static_cast<QWidget*>(pfCharacter)}) {
        // isHidden tests the widget's own state, whereas isVisible would also be false while a
        // parent is not on screen.
        if (w->isHidden())
            continue;
        w->move(x, w->y());
        x += w->width() + 4;
    }
}

TKProject* TSlideForm::project() const {
    // Null without a slide, and also when the slide's owner is not a TKProject, so callers test
    // the result before notifying.
    return m_slide ? dynamic_cast<TKProject*>(&m_slide->owner()) : nullptr;
}

// Tells the slide's owner first and then the form's listeners. The signal is sent even when no
// slide is set.
void TSlideForm::markModified() {
    if (m_slide)
        m_slide->owner().projectModified();
    emit projectModified();
}

void TSlideForm::updateIncludeGlyph() {
    // Without a slide the form shows the included state.
    const bool included = !m_slide || m_slide->included();
    iInclude->setPixmap(QPixmap::fromImage(glyph(included ? kGlyphIncluded : kGlyphExcluded)));
    QFont font = edName->font();
    // The name is struck through as well, matching the crossed-out eye.
    font.setStrikeOut(!included);
    edName->setFont(font);
}

// ---- Name ------------------------------------------------------------------------------------

bool TSlideForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edName) {
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            // Returning true swallows the key, so the character does not reach the edit. Keys
            // without text, such as the arrows, pass through.
            if (text.size() == 1 && isRefusedNameChar(text.at(0)))
                return true;
        } else if (event->type() == QEvent::FocusIn) {
            onEdNameEnter();
        } else if (event->type() == QEvent::FocusOut) {
            onEdNameExit();
        }
    } else if (watched == iInclude && event->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            onIIncludeClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TSlideForm::onEdNameEnter() {
    // Remembered on entry so that onEdNameExit can put it back if the field is left blank.
    m_keptName = edName->text();
}

// Stores the name on every accepted edit, not just when the field is left. Text with refused
// characters is first replaced by its cleaned form.
void TSlideForm::onEdNameChange(const QString& text) {
    if (m_loading || !m_slide)
        return;
    // Pasted text may carry what typing cannot: scene names become parts of
    // file names.
    QString clean;
    for (QChar c : text)
        if (!isRefusedNameChar(c))
            clean += c;
    if (clean != text) {
        const int cursor = std::min(int(clean.size()), edName->cursorPosition());
        // This setText fires textChanged again, and that nested call, now with clean text, stores
        // the name and notifies. The outer call just restores the cursor and returns, so the work
        // is done once.
        edName->setText(clean);
        // setText moves the cursor to the end. Pasting "a:b" leaves "ab", and a cursor at 3 is
        // limited to 2.
        edName->setCursorPosition(cursor);
        return;
    }
    m_slide->setName(clean.toStdString());
    if (TKProject* p = project())
        p->notify(&TKProjectObserver::scenesChanged, *p);
    markModified();
}

void TSlideForm::onEdNameExit() {
    // A name of nothing but spaces counts as blank. The setText runs onEdNameChange, which writes
    // the kept name back to the slide.
    if (edName->text().trimmed().isEmpty())
        edName->setText(m_keptName);
}

// ---- Visibility ------------------------------------------------------------------------------

void TSlideForm::onIIncludeClick() {
    if (!m_slide)
        return;
    m_slide->setIncluded(!m_slide->included());
    updateIncludeGlyph();
    // Renaming sends scenesChanged alone; changing whether the scene is included sends
    // timingChanged too.
    if (TKProject* p = project()) {
        p->notify(&TKProjectObserver::scenesChanged, *p);
        p->notify(&TKProjectObserver::timingChanged, *p);
    }
    markModified();
}

// ---- Popups ----------------------------------------------------------------------------------

void TSlideForm::onFormPopupActivate(TSlidePageKind kind, TPopupWindow* popup) {
    const size_t k = size_t(kind);
    const TSlidePage& page = slidePages()[k];
    // Without a slide, a popup or a registered page the popup stays empty, and
    // onFormPopupDeactivate then finds no page to close.
    if (!m_slide || !popup || !page.create)
        return;
    // Sent before create, so directly connected receivers have handled the request by the time the
    // page is built.
    if (kind == TSlidePageKind::Position || kind == TSlidePageKind::Character)
        emit playheadToStartRequested();
    m_pages[k] = page.create(*popup, *m_slide);
}

// Runs when a popup closes: optionally applies the page's settings to all scenes, then closes or
// deletes the page, and finally updates what the form shows of the slide.
void TSlideForm::onFormPopupDeactivate(TSlidePageKind kind, TPopupWindow* popup) {
    (void)popup;
    const size_t k = size_t(kind);
    QWidget* widget = m_pages[k].data();
    // Cleared before the page is processed, so a second deactivation for the same kind finds
    // nothing to do.
    m_pages[k] = nullptr;
    const TSlidePage& page = slidePages()[k];
    if (!m_slide || !widget)
        return;
    TKSlide& slide = *m_slide;
    bool changed = false;
    // Comes before page.close because both the check and the work are taken from the page widget,
    // which may not survive closing.
    if (page.applyToAllChecked && page.applyToAll && page.applyToAllChecked(widget)) {
        const TKJob::Work work = page.applyToAll(widget, slide);
        TKProject* owner = project();
        TProgressForm::executeJob(QStringLiteral("Apply to all scenes"), [&](TKJobReport& report) {
            // Optional because the relay needs a project. Declared outside the if, it stays in
            // force until the work has returned.
            std::optional<TKJobRelayScope> relay;
            if (owner)
                relay.emplace(*owner, report);
            // An empty work counts as success.
            return !work || work(report);
        });
        changed = true;
        if (TKProject* p = project()) {
            for (int i = 0; i < p->slides().count(); ++i) {
                TKSlide* s = p->slides().getItem(i);
                // Just the scenes with a dirty thumbnail are reported.
                if (s && s->thumbnailDirty())
                    p->notify(&TKProjectObserver::thumbnailStale, *p, *s);
            }
        }
        emit thumbnailsChanged();
    }
    // A page with a close function deals with its own widget and reports whether the slide
    // changed. Without one the widget is deleted here and counts as no change.
    if (page.close && page.close(widget, slide))
        changed = true;
    else if (!page.close)
        delete widget;
    // Marked once, after both steps, even if the settings were applied to all scenes and the page
    // changed the slide too.
    if (changed)
        markModified();
    // The speaker glyph depends on whether the slide has audio items, so the form is loaded again.
    // For the end action, refreshing the tooltip is enough.
    if (kind == TSlidePageKind::Audio)
        showProperties(slide);
    else if (kind == TSlidePageKind::Action)
        pfAction->setToolTip(QString::fromStdString(getEndActionName(slide.endAction().code)));
}

} // namespace sc
