// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/text_edit_session.h"

#include "common/frame_store.h"
#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/rich_text_painter.h"
#include "common/rtf_reader.h"
#include "common/rtf_writer.h"
#include "model/object_base.h"
#include "model/slide.h"
#include "objects/editable_text.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <algorithm>
#include <cmath>
#include <exception>

namespace sc {

namespace {

// Runs the editing of one object's text on the canvas. Input changes m_model through m_cursor;
// afterEdit() then lays the text out, resizes the box, paints m_picture, writes the RTF back to
// the object and recalculates its time, while afterMove() just repaints and reports the new state.
// The constructor saves text, bounds, alignment and times before anything is altered, and cancel()
// returns to them. The owner has to call finish() or cancel() itself, as the destructor does
// neither. Object and host are held by reference and must outlive the session.
constexpr const char* kRtfMime = "text/rtf";

QColor toQColor(TColor c) {
    // Red sits in the low byte: 0xFF8040 gives red 0x40, green 0x80 and blue 0xFF.
    const uint32_t rgb = colorToRGB(c).value();
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

TColor fromQColor(const QColor& c) {
    return rgbColor(c.red(), c.green(), c.blue());
}

bool blank(const std::string& text) {
    // The cast matters where char is signed: UTF-8 bytes above 0x7F would be negative and count as
    // blank. An empty string is blank too.
    return std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) <= ' '; });
}

} // namespace

TKEditableText* editableTextOf(TKBase& object) {
    return dynamic_cast<TKEditableText*>(&object);
}

// ---- automatic timing ---------------------------------------------------------------

void TKTimingSnapshot::take(TKBase& object) {
    // The snapshot keeps plain pointers, so the object and the others in its scene must still
    // exist when restore() runs.
    m_object = &object;
    m_items.clear();
    T3DLayerList& list = object.scene().layerList();
    for (int i = 0; i < list.layerCount(); ++i)
        if (auto* o = dynamic_cast<TKBase*>(list.layerAt(i)))
            m_items.push_back({o, o->startFrame(), o->endFrame(), o->timelineRow()});
    auto* slide = dynamic_cast<TKSlide*>(&object.scene());
    // -1 marks a scene that is not a slide; restore() then leaves the length alone.
    m_sceneLength = slide ? slide->frames().getLength() : -1;
}

// Changes nothing in the snapshot, so it can be applied again before each timing and once more on
// cancel.
void TKTimingSnapshot::restore() const {
    for (const Item& item : m_items) {
        item.object->setStartFrame(item.start);
        item.object->setEndFrame(item.end);
        item.object->setTimelineRow(item.row);
    }
    if (m_object && m_sceneLength >= 0)
        if (auto* slide = dynamic_cast<TKSlide*>(&m_object->scene()))
            slide->frames().setLength(m_sceneLength);
}

void autoCalculateTextTime(TKBase& object, const TKTimingSnapshot& snapshot, TKTextEditHost& host) {
    // Returning before the restore keeps the present times of a locked object, or of any object
    // while the option is off.
    if (object.locked() || !object.scene().context().settings().autoTextTime())
        return;
    // Starting from the saved times keeps edits from adding up. Without it a scene lengthened for
    // a long text would stay long after the text is shortened.
    snapshot.restore();
    object.autoTime();
    if (auto* slide = dynamic_cast<TKSlide*>(&object.scene())) {
        TKFMFile& frames = slide->frames();
        // The end frame is inclusive, so the scene needs one frame more than its number: with
        // length 100 and end 120, 99 < 120 and the length becomes 121.
        if (frames.getLength() - 1 < object.endFrame())
            frames.setLength(object.endFrame() + 1);
    }
    host.resolveRowOverlaps();
    host.refreshTimeline();
}

// ---- session ------------------------------------------------------------------------

TKTextEditSession::TKTextEditSession(TKBase& object, TKTextEditHost& host)
    : m_object(object), m_text(*editableTextOf(object)), m_host(host) {
    // Must be saved before updateLayout() below, which may already resize the box.
    m_savedBounds = object.bounds();
    m_initialText = m_text.editableText();
    m_initialVerticalAlign = m_text.editableVerticalAlign();
    m_snapshot.take(object);

    m_model.setRect({0, 0, areaWidth(), areaHeight()});
    m_model.setRTF(m_initialText);
    // Undo starts after the text is loaded and with empty stacks, so the first undo cannot take
    // away the initial text.
    m_model.document().setUndoRedoEnabled(true);
    m_model.document().clearUndoRedoStacks();
    // Taken from the model rather than the object, so that finish() compares two texts produced in
    // the same way.
    m_initialPlain = m_model.getText();
    m_layoutHeight = areaHeight();
    m_cursor = QTextCursor(&m_model.document());
    m_cursor.movePosition(QTextCursor::End);
    setInPlaceTextView(this);
    updateLayout();
    renderText();
}

TKTextEditSession::~TKTextEditSession() {
    // Another session may have registered itself since; its entry must not be cleared.
    if (inPlaceTextView() == this)
        setInPlaceTextView(nullptr);
}

TProgramSettings& TKTextEditSession::settings() const {
    return m_object.scene().context().settings();
}

int TKTextEditSession::areaWidth() const {
    const SkinMargins m = m_text.editableTextMargins();
    const TFloatRect& b = m_object.bounds();
    const int w = int(std::nearbyint(double(b.right) - b.left));
    // For a box from 10 to 210.4 with margins of 5, the width rounds to 200 and 190 remain. A box
    // narrower than its margins gives 0.
    return std::max(0, w - m.left - m.right);
}

int TKTextEditSession::areaHeight() const {
    const SkinMargins m = m_text.editableTextMargins();
    const TFloatRect& b = m_object.bounds();
    const int h = int(std::nearbyint(double(b.bottom) - b.top));
    return std::max(0, h - m.top - m.bottom);
}

int TKTextEditSession::getTextLeft() const {
    return m_text.editableTextMargins().left;
}

int TKTextEditSession::getTextTop() const {
    const int top = m_text.editableTextMargins().top;
    const int h = areaHeight();
    const int b = m_picture.height();
    // Text as tall as its area or taller starts at the top margin whatever the alignment, so its
    // beginning stays in view.
    if (b >= h)
        return top;
    // With an area of 100 and a picture of 40, value 1 adds (100 - 40) / 2 = 30 to the top margin,
    // value 2 adds 60 and other values add nothing.
    switch (m_text.editableVerticalAlign()) {
    case 1:
        return top + (h - b) / 2;
    case 2:
        return top + h - b;
    default:
        return top;
    }
}

// ---- layout and picture -----------------------------------------------------------

void TKTextEditSession::updateLayout() {
    const int w = areaWidth();
    // The first pass uses the last known height, raised to 1 so that empty text still gets a
    // usable rectangle; the needed height is measured afterwards.
    m_model.setRect({0, 0, w, std::max(m_layoutHeight, 1)});
    m_model.updateExtent();
    const int H = m_model.neededRect().height();
    const SkinMargins m = m_text.editableTextMargins();
    const int margins = m.top + m.bottom;
    const int minHeight = m_object.minHeight();
    // E is the height left for text in the wanted box. With H 30, margins 10 and a minimum of 60,
    // E is 50 and the box 60; with a minimum of 20, E is 30 and the box 40.
    const int E = minHeight > H + margins ? minHeight - margins : H;
    const bool grows = H > areaHeight();
    // Without auto size the box is changed just when the text no longer fits, so deleting text
    // does not shrink it. The comparison with the current height avoids setting the same height
    // again.
    if (!m_object.locked() && (grows || settings().autoTextSize()) &&
        E + margins !=
            int(std::nearbyint(double(m_object.bounds().bottom) - m_object.bounds().top)))
        m_text.setBoxHeightForText(float(E + margins));
    // renderText() takes its picture height from here, so layout has to come before painting.
    m_layoutHeight = H;
    m_model.setRect({0, 0, w, std::max(H, 1)});
}

void TKTextEditSession::renderText() {
    const int w = areaWidth();
    const int h = std::max(m_layoutHeight, 1);
    // At least one pixel each way, because a QImage of zero size is null and cannot be painted on.
    QImage picture(std::max(w, 1), h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the picture is converted.
        QPainter p(&picture);
        const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight);
        paintEditedText(m_model, p, m_cursor.selectionStart(), m_cursor.selectionEnd(), highlight);
        if (!m_caretHidden) {
            const RichTextCharBox box = m_model.charBox(m_cursor.position());
            if (box.valid) {
                // Keeps both caret columns inside the picture: at a width of 100, x is at most 98.
                const int x = std::clamp(int(box.left), 0, std::max(picture.width() - 2, 0));
                p.fillRect(QRect(x, int(box.top), 2, std::max(int(box.bottom - box.top), 1)),
                           Qt::black);
            }
        }
    }
    m_picture = picture.convertToFormat(QImage::Format_ARGB32);
    // The refresh follows the assignment of m_picture, so that a repaint finds the new picture.
    m_object.refresh();
    m_host.repaintCanvas();
}

void TKTextEditSession::afterEdit() {
    // A caret just made visible stays so through the next blink tick, otherwise it could vanish
    // right after a keystroke.
    m_skipBlink = true;
    m_caretHidden = false;
    updateLayout();
    renderText();
    // The write-back precedes the timing, which works from the object's text and not from the
    // model.
    applyTextToObject();
    autoCalculateTextTime(m_object, m_snapshot, m_host);
    if (onStateChanged)
        onStateChanged();
}

void TKTextEditSession::afterMove() {
    m_skipBlink = true;
    m_caretHidden = false;
    renderText();
    if (onStateChanged)
        onStateChanged();
}

bool TKTextEditSession::applyTextToObject() {
    bool ok = true;
    try {
        if (m_failNextApply) {
            // Cleared before the throw, so just one write-back fails.
            m_failNextApply = false;
            throw std::runtime_error("the text could not be written");
        }
        m_text.setEditableText(m_model.getRTF());
        // Reached only if setEditableText() did not throw, so a failed write is not reported as a
        // change to the project. The exception stops in this method, and afterEdit() carries on
        // with the timing.
        m_host.projectModified();
    } catch (const std::exception& e) {
        // The object keeps the text of the last step that worked.
        ok = false;
        m_host.reportEditFailure(e.what());
    }
    m_host.refreshTimeline();
    return ok;
}

// ---- keys -------------------------------------------------------------------------

bool TKTextEditSession::keyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ControlModifier) {
        // A style counts as set only if the whole selection has it, so the first Ctrl+B on partly
        // bold text makes all of it bold. applyStyles() writes three styles at once, which is why
        // the other two are passed along.
        const TKTextAttributes a = selectionAttributes();
        switch (key) {
        case Qt::Key_A:
            selectAll();
            return true;
        case Qt::Key_B:
            applyStyles(!a.bold, a.italic, a.underline);
            return true;
        case Qt::Key_C:
            copy();
            return true;
        case Qt::Key_I:
            applyStyles(a.bold, !a.italic, a.underline);
            return true;
        case Qt::Key_U:
            applyStyles(a.bold, a.italic, !a.underline);
            return true;
        case Qt::Key_V:
            paste();
            return true;
        case Qt::Key_X:
            cut();
            return true;
        case Qt::Key_Z:
            undo();
            return true;
        default:
            // Other Ctrl combinations are reported as used, so they do not reach the caret keys
            // below.
            return true;
        }
    }
    const auto mode =
        (modifiers & Qt::ShiftModifier) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    QTextCursor::MoveOperation op = QTextCursor::NoMove;
    switch (key) {
    case Qt::Key_PageUp:
        m_cursor.movePosition(QTextCursor::Start);
        break;
    case Qt::Key_PageDown:
        m_cursor.movePosition(QTextCursor::End);
        break;
    case Qt::Key_Home:
        op = QTextCursor::StartOfLine;
        break;
    case Qt::Key_End:
        op = QTextCursor::EndOfLine;
        break;
    case Qt::Key_Left:
        op = QTextCursor::Left;
        break;
    case Qt::Key_Right:
        op = QTextCursor::Right;
        break;
    case Qt::Key_Up:
        op = QTextCursor::Up;
        break;
    case Qt::Key_Down:
        op = QTextCursor::Down;
        break;
    case Qt::Key_Delete:
        if (!m_cursor.hasSelection())
            m_cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        m_cursor.removeSelectedText();
        afterEdit();
        return true;
    default:
        // Unused keys go back to the caller. Backspace and Return are among them, since keyPress()
        // handles those as characters.
        return false;
    }
    if (op != QTextCursor::NoMove) {
        // Lines exist only once the text is laid out.
        m_model.updateExtent();
        m_cursor.movePosition(op, mode);
    }
    afterMove();
    return true;
}

void TKTextEditSession::keyPress(const QString& text) {
    bool changed = false;
    for (const QChar c : text) {
        const ushort code = c.unicode();
        // These codes lie below 32, so the last branch would drop them as well.
        if (code == 2 || code == 9 || code == 21 || code == 22 || code == 26)
            continue;
        if (code == 8) {
            // With a selection, Backspace removes just that; otherwise the character before the
            // caret is selected first.
            if (!m_cursor.hasSelection())
                m_cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
            m_cursor.removeSelectedText();
        } else if (code == '\r' || code == '\n') {
            m_cursor.insertBlock();
        } else if (code >= 32 || c.isSurrogate()) {
            m_cursor.insertText(QString(c));
        } else {
            continue;
        }
        changed = true;
    }
    // One update for the whole string, and none if it held nothing but ignored codes.
    if (changed)
        afterEdit();
}

// ---- mouse ------------------------------------------------------------------------

int TKTextEditSession::hitPosition(int x, int y) {
    m_model.updateExtent();
    // From object pixels to layout coordinates, with the same offsets at which the picture is
    // placed.
    const QPointF point(x - getTextLeft(), y - getTextTop());
    const int position = m_model.document().documentLayout()->hitTest(point, Qt::FuzzyHit);
    // hitTest() gives -1 when it finds no position; the clamp turns that into 0.
    return std::clamp(position, 0, m_model.storyLength() - 1);
}

void TKTextEditSession::mouseDown(int x, int y, bool doubleClick) {
    // Drops any selection and sets the anchor from which mouseMove() extends.
    m_cursor.setPosition(hitPosition(x, y));
    if (doubleClick) {
        m_cursor.select(QTextCursor::WordUnderCursor);
        // No drag after a double click, so small mouse movements do not alter the selected word.
        m_dragging = false;
    } else {
        m_dragging = true;
    }
    afterMove();
}

void TKTextEditSession::mouseMove(int x, int y) {
    if (!m_dragging)
        return;
    const int position = hitPosition(x, y);
    // Movement within the same character position would otherwise repaint each time.
    if (position == m_cursor.position())
        return;
    m_cursor.setPosition(position, QTextCursor::KeepAnchor);
    afterMove();
}

// ---- edit commands ----------------------------------------------------------------

void TKTextEditSession::undo() {
    if (!canUndo())
        return;
    // Passing the cursor lets Qt move the caret to the place of the undone change.
    m_model.document().undo(&m_cursor);
    afterEdit();
}

bool TKTextEditSession::canUndo() const {
    return const_cast<TRTFText&>(m_model).document().isUndoAvailable();
}

void TKTextEditSession::copy() const {
    if (!m_cursor.hasSelection())
        return;
    auto* data = new QMimeData;
    // Qt separates paragraphs in selectedText() with U+2029, which other programs would not take
    // as a line break.
    data->setText(m_cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
    const std::string rtf = m_model.saveRtf(m_cursor.selectionStart(), m_cursor.selectionEnd());
    data->setData(QString::fromLatin1(kRtfMime), QByteArray::fromStdString(rtf));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

void TKTextEditSession::cut() {
    if (!m_cursor.hasSelection())
        return;
    // Copying has to come first, as it reads the selection that is then removed.
    copy();
    m_cursor.removeSelectedText();
    afterEdit();
}

bool TKTextEditSession::canPaste() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && (data->hasText() || data->hasFormat(QString::fromLatin1(kRtfMime)));
}

void TKTextEditSession::paste() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    // Rich text that cannot be read is pasted as its plain text.
    QTextDocument pasted;
    // The fragment is used only if readRtf() succeeds; a failure falls through to the plain text
    // branch.
    if (data->hasFormat(QString::fromLatin1(kRtfMime)) &&
        readRtf(data->data(QString::fromLatin1(kRtfMime)).toStdString(), pasted)) {
        m_cursor.insertFragment(QTextDocumentFragment(&pasted));
    } else if (data->hasText()) {
        m_cursor.insertText(data->text());
    } else {
        return;
    }
    afterEdit();
}

void TKTextEditSession::deleteSelection() {
    if (!m_cursor.hasSelection())
        return;
    m_cursor.removeSelectedText();
    afterEdit();
}

void TKTextEditSession::selectAll() {
    m_cursor.select(QTextCursor::Document);
    afterMove();
}

void TKTextEditSession::setSelection(int from, int to) {
    const int last = m_model.storyLength() - 1;
    // The first position becomes the anchor and the second the caret, so from may be greater than
    // to. Both are clamped: with a story length of 10 they end at 9.
    m_cursor.setPosition(std::clamp(from, 0, last));
    m_cursor.setPosition(std::clamp(to, 0, last), QTextCursor::KeepAnchor);
    afterMove();
}

// ---- formats ----------------------------------------------------------------------

std::pair<int, int> TKTextEditSession::formatRange() const {
    // Without a selection the whole text, however long, takes the format.
    if (m_cursor.hasSelection())
        return {m_cursor.selectionStart(), m_cursor.selectionEnd()};
    return {0, m_model.storyLength()};
}

void TKTextEditSession::mergeFormat(const QTextCharFormat& format) {
    const auto [from, to] = formatRange();
    // Merging changes just the properties set in the format, so a new size leaves font and colour
    // as they were.
    m_model.mergeCharFormat(from, to, format);
    afterEdit();
}

void TKTextEditSession::applyStyles(bool bold, bool italic, bool underline) {
    QTextCharFormat f;
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(italic);
    f.setFontUnderline(underline);
    // Strike-out is set to off explicitly, so any style change also removes it from the range.
    f.setFontStrikeOut(false);
    mergeFormat(f);
}

void TKTextEditSession::setAlignment(int alignment) {
    static const Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                           Qt::AlignJustify};
    // Guards the index into kAlign, which has four entries.
    if (alignment < 0 || alignment > 3)
        return;
    const auto [from, to] = formatRange();
    m_model.setAlignment(from, to, kAlign[alignment]);
    afterEdit();
}

void TKTextEditSession::setTextColour(TColor colour) {
    // The chosen colour also becomes the default in the settings, as name and size do below;
    // cancel() does not take these back.
    settings().setDefaultFontColour(colour.value());
    QTextCharFormat f;
    f.setForeground(toQColor(colour));
    mergeFormat(f);
}

void TKTextEditSession::setBackColour(TColor colour) {
    QTextCharFormat f;
    // clNone stands for no colour, so the brush is removed instead. selectionAttributes() turns a
    // missing brush back into clNone.
    if (colour == clNone)
        f.setBackground(Qt::NoBrush);
    else
        f.setBackground(toQColor(colour));
    mergeFormat(f);
}

void TKTextEditSession::setFontName(const std::string& name) {
    if (name.empty())
        return;
    // The limit of 255 bytes applies to the stored default; the text gets the full name.
    settings().setDefaultFontName(name.substr(0, 255));
    QTextCharFormat f;
    f.setFontFamilies({QString::fromStdString(name)});
    mergeFormat(f);
}

void TKTextEditSession::setFontSize(int points) {
    if (points < 1)
        return;
    settings().setDefaultFontSize(points);
    QTextCharFormat f;
    f.setFontPointSize(points);
    mergeFormat(f);
}

TKTextAttributes TKTextEditSession::selectionAttributes() const {
    TKTextAttributes a;
    const QTextDocument& doc = m_model.document();
    const QFont defaults = doc.defaultFont();
    const int from = m_cursor.selectionStart();
    const int to = std::max(m_cursor.selectionEnd(), from + 1);
    // The format of the caret is the one of the character before it.
    const int first = m_cursor.hasSelection() ? from : std::max(from - 1, 0);
    bool firstChar = true;
    // A selection from 3 to 6 reads characters 3, 4 and 5. A caret at 5 reads just character 4,
    // and a caret at 0 reads character 0.
    for (int i = first; i < (m_cursor.hasSelection() ? to : first + 1); ++i) {
        const QTextCharFormat f = m_model.charFormatAt(i);
        // Properties the character does not set itself are filled in from the document's default
        // font.
        const QFont font = f.font().resolve(defaults);
        const std::string name =
            (f.fontFamilies().toStringList().value(0, defaults.family())).toStdString();
        const int size = int(std::nearbyint(font.pointSizeF()));
        // The first character sets the values and later ones can only weaken them: a different
        // name empties it, a different size gives 0, and a style missing once is off. Both colours
        // come from the first character alone.
        if (firstChar) {
            a.fontName = name;
            a.size = size;
            a.bold = font.bold();
            a.italic = font.italic();
            a.underline = font.underline();
            a.colour =
                f.foreground().style() == Qt::NoBrush ? TColor{} : fromQColor(f.foreground().color());
            a.background =
                f.background().style() == Qt::NoBrush ? clNone : fromQColor(f.background().color());
            firstChar = false;
        } else {
            if (name != a.fontName)
                a.fontName.clear();
            if (size != a.size)
                a.size = 0;
            a.bold = a.bold && font.bold();
            a.italic = a.italic && font.italic();
            a.underline = a.underline && font.underline();
        }
    }
    // Taken from the paragraph where the selection starts, even if later ones differ. For a caret
    // this is its own paragraph, not that of the character before it.
    const Qt::Alignment align = doc.findBlock(from).blockFormat().alignment();
    a.alignment = (align & Qt::AlignHCenter)   ? 1
                  : (align & Qt::AlignRight)   ? 2
                  : (align & Qt::AlignJustify) ? 3
                                               : 0;
    return a;
}

std::string TKTextEditSession::previewText() const {
    const std::string selected = m_cursor.selectedText().toStdString();
    // An empty selection is blank too, so a bare caret yields the whole text.
    if (!blank(selected))
        return selected;
    return m_model.getText();
}

void TKTextEditSession::setVerticalAlign(int value) {
    // Goes straight to the object and not into the model, so undo() does not cover it. The layout
    // stays valid, because just the picture's offset changes.
    m_text.setEditableVerticalAlign(value);
    renderText();
    if (onStateChanged)
        onStateChanged();
}

int TKTextEditSession::verticalAlign() const {
    return m_text.editableVerticalAlign();
}

void TKTextEditSession::setAutoSize(bool on) {
    settings().setAutoTextSize(on);
    // Switching on fits the box at once; switching off leaves it until the text outgrows it.
    updateLayout();
    renderText();
}

void TKTextEditSession::setAutoTime(bool on) {
    settings().setAutoTextTime(on);
    applyTextToObject();
    // When the option has just been switched off this returns at once, and the object keeps its
    // last calculated times.
    autoCalculateTextTime(m_object, m_snapshot, m_host);
}

// ---- caret and ending -------------------------------------------------------------

void TKTextEditSession::blinkCaret() {
    // Uses up the one tick that afterEdit() or afterMove() reserved for a visible caret.
    if (m_skipBlink) {
        m_skipBlink = false;
        return;
    }
    m_caretHidden = !m_caretHidden;
    renderText();
}

void TKTextEditSession::cancel() {
    // The model still holds the edited text; this flag keeps a later finish() from writing it over
    // the restored one.
    m_cancelled = true;
    m_object.setBounds(m_savedBounds);
    m_text.setEditableText(m_initialText);
    m_text.setEditableVerticalAlign(m_initialVerticalAlign);
    m_snapshot.restore();
    m_host.refreshTimeline();
    m_host.repaintCanvas();
}

void TKTextEditSession::finish() {
    if (m_cancelled)
        return;
    applyTextToObject();
    // Plain text is compared, so a change of format alone does not generate the speech again.
    if (m_model.getText() != m_initialPlain)
        m_text.regenerateSpeech();
    m_host.refreshTimeline();
}

} // namespace sc
