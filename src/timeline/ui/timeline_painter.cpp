// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/ui/timeline_painter.h"

#include "timeline/ui/character_tracks_painter.h"

#include "common/frame_store.h"
#include "model/audio_clip.h"
#include "model/click_action.h"
#include "model/cursor_path.h"
#include "model/object_base.h"
#include "model/object_speech.h"
#include "model/scene_timeline.h"
#include "model/timeline_marks.h"
#include "model/transform_points.h"
#include "timeline/timeline.h"
#include "timeline/timeline_editor.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <vector>

namespace sc {

namespace {

// These values are written straight into pixel memory by fillRow, so each carries a full alpha of
// FF.
constexpr QRgb kChangesGrey = 0xFFB4B4B4;  // 180
constexpr QRgb kCursorBand = 0xFFB4B4B4;   // 180
constexpr QRgb kObjectBand = 0xFFCCCCCC;   // 204
constexpr QRgb kSeparator = 0xFF9A9A9A;    // 154
constexpr QRgb kBoundary = 0xFFD7D7D7;     // 215
constexpr QRgb kChangeOrange = 0xFFFF8000; // 255,128,0
constexpr QRgb kCurrentGreen = 0xFF00FF40; // 0,255,64
constexpr QRgb kEndLine = 0xFF707070;      // 112
constexpr QRgb kPastEnd = 0xFFF5F5F5;      // 245
const QColor kSelectedBar(0, 105, 155);
const QColor kBar(83, 83, 83);
const QColor kBarFrame(204, 204, 204);
const QColor kBarText(239, 239, 239);
const QColor kRulerFill(74, 74, 74);
const QColor kTick(112, 112, 112);
const QColor kMarkLine(192, 192, 192);
const QColor kDarkRed(0x7F, 0, 0);

// Mixes over into base, with alpha from 0 (base unchanged) to 255 (over alone), and returns an
// opaque colour. Grey 180 under kSelectedBar at alpha 80 becomes 123, 156, 172: for red, (180 *
// 175 + 0 * 80) / 255 = 123, rounded down.
QRgb blend(QRgb base, QColor over, int alpha) {
    auto mix = [&](int a, int b) { return (a * (255 - alpha) + b * alpha) / 255; };
    return qRgba(mix(qRed(base), over.red()), mix(qGreen(base), over.green()),
                 mix(qBlue(base), over.blue()), 255);
}

// Copies one prepared colour per pixel column into row y. The image must have 32-bit pixels, since
// the scan line is used as QRgb. Rows outside the image are skipped, and the shorter of the two
// widths limits the copy.
void fillRow(QImage& body, int y, const std::vector<QRgb>& colours) {
    if (y < 0 || y >= body.height())
        return;
    auto* row = reinterpret_cast<QRgb*>(body.scanLine(y));
    std::copy(colours.begin(), colours.begin() + std::min<size_t>(colours.size(), size_t(body.width())),
              row);
}

// The right and bottom of a PixelRect are exclusive: left 10 and right 30 make a width of 20.
QRect toQRect(const PixelRect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Leaves its pen and brush set in the painter, so callers choose their own again before drawing
// anything else.
void diamond(QPainter& p, int cx, int cy, int radius, const QColor& fill, const QColor& line) {
    const QPolygon shape({QPoint(cx, cy - radius), QPoint(cx + radius, cy),
                          QPoint(cx, cy + radius), QPoint(cx - radius, cy)});
    p.setPen(line);
    p.setBrush(fill);
    p.drawPolygon(shape);
}

// ---- Glyphs -----------------------------------------------------------------------------

QImage drawGlyph(int index) {
    // Draws one icon, 16 by 16 pixels on a transparent ground. An index without a case gives an
    // empty transparent image.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink(245, 245, 245);
    const QColor accent(255, 200, 70);
    p.setPen(QPen(ink, 1.2));
    p.setBrush(Qt::NoBrush);
    switch (index) {
    case kGlyphBalloon: {
        QPainterPath path;
        path.addEllipse(QRectF(1.5, 1.5, 13, 9));
        path.moveTo(5, 10);
        path.lineTo(3, 14.5);
        path.lineTo(8, 10.5);
        p.drawPath(path);
        break;
    }
    case kGlyphNote:
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        p.drawLine(QPointF(5, 6), QPointF(11, 6));
        p.drawLine(QPointF(5, 9), QPointF(11, 9));
        break;
    case kGlyphText:
    case kGlyphTextAnimation:
        p.drawLine(QPointF(3, 3), QPointF(13, 3));
        p.drawLine(QPointF(8, 3), QPointF(8, 13.5));
        // The animated variant is the same letter with two accent strokes added.
        if (index == kGlyphTextAnimation) {
            p.setPen(QPen(accent, 1.2));
            p.drawLine(QPointF(10.5, 10), QPointF(14, 13.5));
            p.drawLine(QPointF(12, 8), QPointF(14.5, 10.5));
        }
        break;
    case kGlyphRectangle:
        p.drawRect(QRectF(2.5, 3.5, 11, 9));
        break;
    case kGlyphEllipse:
        p.drawEllipse(QRectF(2.5, 3.5, 11, 9));
        break;
    case kGlyphImage:
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.drawPolyline(QPolygonF({QPointF(2, 12), QPointF(6, 7), QPointF(9, 10), QPointF(11, 8),
                                  QPointF(14, 12)}));
        p.setBrush(accent);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(11, 5.5), 1.5, 1.5);
        break;
    case kGlyphEdit:
        p.drawRect(QRectF(1.5, 4.5, 13, 7));
        p.drawLine(QPointF(4, 6.5), QPointF(4, 9.5));
        break;
    case kGlyphButton:
        p.drawRoundedRect(QRectF(1.5, 4, 13, 8), 3, 3);
        p.drawLine(QPointF(5, 8), QPointF(11, 8));
        break;
    case kGlyphClickZone:
        p.setPen(QPen(ink, 1.2, Qt::DotLine));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        p.setPen(QPen(accent, 1.2));
        p.drawLine(QPointF(8, 8), QPointF(13, 13));
        break;
    case kGlyphAnimation:
        p.drawPolyline(QPolygonF({QPointF(1.5, 11), QPointF(4, 5), QPointF(7, 11), QPointF(10, 5),
                                  QPointF(13, 11)}));
        break;
    case kGlyphAudio: {
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(2, 6), QPointF(5, 6), QPointF(9, 2.5), QPointF(9, 13.5),
                                 QPointF(5, 10), QPointF(2, 10)}));
        p.setBrush(Qt::NoBrush);
        // Qt measures arcs in sixteenths of a degree. Starting at -60 and spanning 120 degrees
        // makes each sound wave open symmetrically to the right of the speaker.
        p.drawArc(QRectF(8, 5, 5, 6), -60 * 16, 120 * 16);
        p.drawArc(QRectF(8, 3, 7.5, 10), -60 * 16, 120 * 16);
        break;
    }
    case kGlyphKeystroke:
    case kGlyphHotkey:
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 2, 2);
        p.drawLine(QPointF(4, 10), QPointF(12, 10));
        if (index == kGlyphHotkey)
            p.drawLine(QPointF(8, 5), QPointF(8, 8));
        break;
    case kGlyphVideo:
        p.drawRect(QRectF(1.5, 3.5, 10, 9));
        p.drawPolygon(QPolygonF({QPointF(11.5, 8), QPointF(14.5, 5), QPointF(14.5, 11)}));
        break;
    case kGlyphCursor:
        p.setBrush(ink);
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.drawPolygon(QPolygonF({QPointF(4, 1.5), QPointF(4, 13), QPointF(7, 10.5),
                                 QPointF(9.5, 14.5), QPointF(11, 13.5), QPointF(8.5, 9.5),
                                 QPointF(12, 9.5)}));
        break;
    case kGlyphZoom:
        p.drawEllipse(QRectF(2, 2, 8.5, 8.5));
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        break;
    case kGlyphBlur:
        p.setPen(Qt::NoPen);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                // The opacity follows the diagonals: the sum of column and row, modulo 3, gives
                // 90, 140 or 190.
                p.setBrush(QColor(245, 245, 245, 90 + 50 * ((x + y) % 3)));
                p.drawEllipse(QPointF(3.5 + 4.5 * x, 3.5 + 4.5 * y), 2, 2);
            }
        break;
    default:
        break;
    }
    return image;
}

} // namespace

// Maps an item's kind number to its icon. Kinds 14 and 16 share the audio icon. A kind not listed
// gives -1, which callers must test before drawing.
int kindGlyph(const TObjectData& data) {
    switch (data.kind) {
    case 2:
        return kGlyphRectangle;
    case 3:
        return kGlyphImage;
    case 4:
        return kGlyphBalloon;
    case 5:
        return kGlyphNote;
    case 6:
        return kGlyphText;
    case 7:
        return kGlyphButton;
    case 8:
        return kGlyphClickZone;
    case 9:
        return kGlyphEdit;
    case 10:
        return kGlyphCursor;
    case 11:
        return kGlyphAnimation;
    case 12:
        return kGlyphTextAnimation;
    case 13:
        return kGlyphKeystroke;
    case 14:
    case 16:
        return kGlyphAudio;
    case 17:
        return kGlyphVideo;
    case 18:
        return kGlyphZoom;
    case 19:
        return kGlyphBlur;
    case 20:
        return kGlyphHotkey;
    default:
        return -1;
    }
}

// Cuts characters from the end until the text fits, without adding an ellipsis. A width below
// zero, which callers pass for very short bars, gives an empty string.
QString fitText(const QFontMetrics& metrics, QString text, int width) {
    while (!text.isEmpty() && metrics.horizontalAdvance(text) > width)
        text.chop(1);
    return text;
}

// The icons are drawn on the first call and kept, so the returned reference stays valid and
// painting costs no redrawing. An index outside 0 to 17 gives a null image. A new glyph needs both
// 18s here raised as well as a case in drawGlyph.
const QImage& timelineGlyph(int index) {
    static const std::array<QImage, 18> glyphs = [] {
        std::array<QImage, 18> all;
        for (int i = 0; i < 18; ++i)
            all[size_t(i)] = drawGlyph(i);
        return all;
    }();
    static const QImage none;
    return index >= 0 && index < 18 ? glyphs[size_t(index)] : none;
}

QImage lockGlyph(bool locked) {
    QImage image(12, 12, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(250, 250, 250, 220), 1.4));
    // The closed shackle sits centred over the body; the open one is moved 2.5 pixels to the right
    // and slightly up.
    if (locked)
        p.drawArc(QRectF(3, 1, 6, 7), 0, 180 * 16);
    else
        p.drawArc(QRectF(5.5, 0.5, 6, 7), 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 250, 250, 220));
    p.drawRoundedRect(QRectF(2, 5, 8, 6.5), 1, 1);
    return image;
}

QFont timelineFont(double points, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Sans Serif")});
    // Converts points at a fixed 96 dpi, so text keeps its size relative to the fixed row heights
    // whatever the screen reports. 7 points become 9 pixels, 8 become 11.
    font.setPixelSize(std::max(1, int(points * 96.0 / 72.0 + 0.5)));
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The image is as wide as the text plus one pixel on either side, and filled with the same grey as
// the area past the scene's end.
QImage TKTimelinePainter::endLabel(const QString& text) {
    const QFont font = timelineFont(7);
    const QFontMetrics metrics(font);
    QImage image(std::max(1, metrics.horizontalAdvance(text) + 2), metrics.height(),
                 QImage::Format_ARGB32);
    image.fill(QColor(245, 245, 245));
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(1, metrics.ascent(), text);
    return image;
}

// The widest zoom, 1, uses the short form. 75 seconds read "1:15" at zoom 1 and "1m15s" at larger
// zooms. Seconds are not padded, so 65 gives "1:5". Below a minute, 45 gives "45" or "45s".
QString TKTimelinePainter::rulerLabel(int seconds, int zoom) {
    const int m = seconds / 60;
    const int s = seconds % 60;
    if (m == 0)
        return zoom > 1 ? QString::number(s) + "s" : QString::number(s);
    if (zoom == 1)
        return QString::number(m) + ":" + QString::number(s);
    return QString::number(m) + "m" + QString::number(s) + "s";
}

// ---- Painting ---------------------------------------------------------------------------

void TKTimelinePainter::paint(QImage& body) {
    // The layers are painted from back to front, each over the earlier ones, so the order of the
    // calls below matters. An inactive timeline leaves just this plain background.
    body.fill(QColor::fromRgb(kObjectBand));
    if (!m_timeline.active())
        return;
    // Must come before the other layers, since it overwrites whole pixel rows from the ruler's
    // bottom down.
    paintChanges(body);
    if (m_timeline.cursors())
        paintCursors(body);
    if (m_timeline.hasTransformationPoints())
        paintTransformations(body);
    if (m_timeline.characterShown())
        paintCharacterTracks(body, m_timeline);
    paintObjects(body);
    paintPauses(body);
    paintMagnet(body);
    // Follows the bars so that it covers anything scrolled up beneath it. The playhead and the
    // marks come later because they reach across the ruler's lower edge.
    paintRuler(body);
    paintPlayhead(body);
    if (m_timeline.marks() && m_timeline.marks()->getCount() > 0)
        paintMarks(body);
    if (m_timeline.dragState() == kHitRubberBand)
        paintRubberBand(body);
}

void TKTimelinePainter::paintChanges(QImage& body) {
    const TKTimeline& t = m_timeline;
    const int w = body.width();
    const int32_t z = t.zoom();
    const int32_t s = t.scrollPos();
    // Each kind of row gets one colour per pixel column. The change colours, selection, insertion
    // and scene end are worked out once in these four arrays, and the arrays are then copied into
    // every row of their kind.
    std::vector<QRgb> changes(size_t(w), kChangesGrey);
    std::vector<QRgb> cursorBand(size_t(w), kCursorBand);
    std::vector<QRgb> objectBand(size_t(w), kObjectBand);
    std::vector<QRgb> separator(size_t(w), kSeparator);
    std::array<std::vector<QRgb>*, 4> all = {&changes, &cursorBand, &objectBand, &separator};

    const TKFMFile* file = t.frameFile();
    // The current change is picked out only if the frame file holds at least two images, and not
    // while a time range is selected or the insert tag is being dragged.
    const bool highlight = t.showCurrentChange() && file && file->count() >= 2 &&
                           t.dragState() != kHitInsertTag && t.getSelStart() < 0;
    const int current = t.changeAt(t.getPlayhead());
    if (t.showAllChanges() || highlight) {
        // Starts from the frame just left of the view, so a change beginning at the first visible
        // column is still seen as a boundary.
        int previous = t.changeAt(s);
        for (int x = 0; x < w; ++x) {
            // Column x shows frame x / z + s + 1. With zoom 4 and scroll position 10, column 9
            // belongs to frame 13.
            const int change = t.changeAt(x / z + s + 1);
            // True for just the first pixel column of a change, because previous is updated at
            // every column.
            const bool boundary = change != previous;
            previous = change;
            const bool isCurrent = highlight && change == current;
            // With all changes shown, the current one is green with a white boundary and the
            // others orange with a light grey one. Otherwise just the current change is coloured,
            // and its boundary column keeps the plain grey.
            if (t.showAllChanges())
                changes[size_t(x)] =
                    boundary ? (isCurrent ? 0xFFFFFFFF : kBoundary) : (isCurrent ? kCurrentGreen : kChangeOrange);
            else if (isCurrent && !boundary)
                changes[size_t(x)] = kCurrentGreen;
        }
    }

    const int32_t selStart = t.getSelStart();
    const int32_t selEnd = t.getSelEnd();
    // The end frame is exclusive, and a range spanning a single frame is not tinted.
    if (selStart >= 0 && selEnd - selStart > 1) {
        // Inverse of the column mapping above: frame f starts at (f - s - 1) * z. At scroll 0 and
        // zoom 4, a selection from 5 to 10 tints columns 16 to 35, that is frames 5 to 9. The
        // clamping keeps the indexes inside the arrays.
        const int from = std::max((selStart - s - 1) * z, 0);
        const int to = std::min((selEnd - s - 1) * z, w);
        for (auto* colours : all)
            for (int x = from; x < to; ++x)
                (*colours)[size_t(x)] = blend((*colours)[size_t(x)], kSelectedBar, 80);
    }
    if (t.dragState() == kHitInsertTag && t.insertCount() > 0) {
        // While frames are being inserted by dragging, the room they will take is shown as a white
        // band beginning at the insert frame, z pixels per frame.
        const int from = std::max((t.insertFrame() - s - 1) * z, 0);
        const int to = std::min(from + t.insertCount() * z, w);
        for (auto* colours : all)
            std::fill(colours->begin() + from, colours->begin() + std::max(from, to), 0xFFFFFFFF);
    }
    const int32_t length = t.sceneLength();
    // The first column after the last frame. For length 100, scroll 90 and zoom 4 it is 40, as
    // frame 100 takes columns 36 to 39.
    int endColumn = length < 2 ? 0 : (length - s) * z;
    if (length < 2)
        endColumn = std::max(0, -s * z);
    const bool endVisible = endColumn >= 0 && endColumn < w;
    // The scene's end lies left of the view, so every visible column is past it. An end to the
    // right of the view leaves the colours as they are.
    if (endColumn < 0) {
        for (auto* colours : all)
            std::fill(colours->begin(), colours->end(), kPastEnd);
    } else if (endVisible) {
        for (auto* colours : all) {
            (*colours)[size_t(endColumn)] = kEndLine;
            std::fill(colours->begin() + endColumn + 1, colours->end(), kPastEnd);
        }
    }

    // Rows: content y minus the vertical scroll; nothing above the ruler's
    // bottom.
    const int dy = t.vertScrollPos();
    // Takes a content position, applies the vertical scroll and drops rows that would fall on the
    // ruler's 28 pixels. fillRow discards those below the image.
    auto row = [&](int contentY, const std::vector<QRgb>& colours) {
        const int y = contentY - dy;
        if (y >= 28)
            fillRow(body, y, colours);
    };
    // y walks down the content from here. The change strip takes 28 to 35, its separator 36, the
    // cursor band 37 to 52 and the next separator 53. paintCursors and paintTransformations use
    // matching fixed positions, so a height changed here has to be changed there too.
    int y = 28;
    for (; y <= 35; ++y)
        row(y, changes);
    row(y++, separator);
    for (; y <= 52; ++y)
        row(y, cursorBand);
    row(y++, separator);
    // When present, this lane takes 54 to 73 with its separator at 74, and everything below moves
    // down by 21.
    if (t.hasTransformationPoints()) {
        for (int i = 0; i < 20; ++i)
            row(y++, objectBand);
        row(y++, separator);
    }
    if (t.characterShown()) {
        // Separators at 20, 41 and 62 split the 83 rows into four tracks of 20 rows each.
        for (int i = 0; i < 83; ++i)
            row(y++, i == 20 || i == 41 || i == 62 ? separator : cursorBand);
        row(y++, separator);
    }
    // One lane of 20 rows and a separator for each object row. The bars come from the editor's
    // getBarRect, which has to agree with these heights.
    for (int r = 1; r <= t.maxRow(); ++r) {
        for (int i = 0; i < 20; ++i)
            row(y++, objectBand);
        row(y++, separator);
    }
    for (; y - dy < body.height(); ++y)
        row(y, objectBand);

    // Drawn after the rows, which would otherwise overwrite it.
    if (endVisible) {
        const QImage label = endLabel(QString::fromStdString(t.endLabel()));
        QPainter p(&body);
        p.setClipRect(0, 28, body.width(), body.height() - 28);
        p.drawImage(endColumn + 1, 33 - dy, label);
    }
}

void TKTimelinePainter::paintCursors(QImage& body) {
    const TKTimeline& t = m_timeline;
    const TKCursors* cursors = t.cursors();
    const int count = cursors->groupCount();
    // A lone group with no more than one point has no movement to show, so the band stays empty.
    if (count == 0 || (count == 1 && cursors->getGroup(0)->pointCount() <= 1))
        return;
    const int w = body.width();
    const int dy = t.vertScrollPos();
    QPainter p(&body);
    p.setClipRect(0, 28, w, body.height() - 28);
    // Runs from the last group to the first, so where bars overlap the earlier group ends up on
    // top.
    for (int g = count - 1; g >= 0; --g) {
        const TKCursorGroup* group = cursors->getGroup(g);
        if (!group->firstPoint())
            continue;
        const int x1 = m_editor.frameX(group->firstPoint()->getFrame());
        const int x2 = m_editor.frameX(group->lastPoint()->getFrame());
        if (x1 > w)
            continue;
        // Stopping here relies on the groups being in time order: once one ends left of the view,
        // those still to come end there as well.
        if (x2 < 0)
            break;
        // First and last point fall on the same column, so a bar would hardly be seen. A black
        // tick with a white border, 3 by 5 pixels, stands for the group instead.
        if (x2 - x1 < 1) {
            p.fillRect(QRect(x1 - 1, 43 - dy, x2 - x1 + 3, 5), Qt::white);
            p.fillRect(QRect(x1, 44 - dy, x2 - x1 + 1, 3), Qt::black);
            continue;
        }
        // This rectangle is 17 rows high and the bar painted over it 15, which leaves a one-pixel
        // edge above and below.
        if (group->lastPoint()->getFrame() > group->firstPoint()->getFrame())
            p.fillRect(QRect(x1, 37 - dy, x2 - x1 + 1, 17), QColor(180, 180, 180));
        p.fillRect(QRect(x1, 38 - dy, x2 - x1 + 1, 15),
                   g == cursors->selectedGroup() ? kSelectedBar : kBar);
        const QImage& glyph = timelineGlyph(kGlyphCursor);
        // The icon needs its own 16 pixels and 6 more, so bars narrower than 22 go without.
        if (x2 - x1 >= glyph.width() + 6)
            p.drawImage(x1 + 4, 38 - dy, glyph);
        if (count > 1) {
            QString name = QString::fromStdString(group->getDisplayName());
            // The word is left out to save room: "Cursor 2" is shown as "2".
            name.remove(QStringLiteral("Cursor"), Qt::CaseInsensitive);
            name = name.trimmed();
            const QFont font = timelineFont(group->hasName() ? 7 : 6);
            p.setFont(font);
            p.setPen(QColor(230, 230, 230));
            const QFontMetrics metrics(font);
            // 12 pixels are the text's offset from the left, 2 remain free on the right.
            const QString shown = fitText(metrics, name, x2 - x1 - 14);
            p.drawText(x1 + 12, 38 - dy + (group->hasName() ? 2 : 3) + metrics.ascent(), shown);
        }
    }
}

// Each point is a diamond at the frame where its move ends, with a bar leading up to it for the
// move's duration. A point at frame 50 with duration 20 has its bar from 30 to 50.
void TKTimelinePainter::paintTransformations(QImage& body) {
    const TKTimeline& t = m_timeline;
    const TKTransformationPoints* points = t.transformationPoints();
    const int dy = t.vertScrollPos();
    QPainter p(&body);
    p.setClipRect(0, 28, body.width(), body.height() - 28);
    const QFont font = timelineFont(t.zoom() == 1 ? 7 : 8);
    const QFontMetrics metrics(font);
    p.setFont(font);
    for (int i = points->count() - 1; i >= 0; --i) {
        const TKTransformationPoint* point = points->getItem(i);
        const int32_t frame = point->getFrame();
        const int32_t from = frame - point->moveDuration();
        // Tests the whole span, so a bar that begins in view is drawn although its diamond lies
        // beyond the right edge.
        if (frame < t.scrollPos() || from > t.scrollPos() + t.getVisibleFrameCount())
            continue;
        const bool selected = i == points->selected();
        const QColor fill = selected ? kSelectedBar : kBar;
        const int x1 = m_editor.frameX(from);
        const int x2 = m_editor.frameX(frame);
        // A move without duration has no bar, just the diamond.
        if (x2 > x1) {
            p.setPen(kBarFrame);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRect(x1 - 1, 54 - dy, x2 - x1 + 1, 20));
            p.fillRect(QRect(x1, 55 - dy, x2 - x1, 19), fill);
            p.setPen(QColor(239, 239, 239));
            // The text begins 6 pixels in and keeps 9 free at the right, where the diamond reaches
            // 5 pixels into the bar.
            const QString text = fitText(metrics, QStringLiteral("Transformation"), x2 - x1 - 15);
            p.drawText(x1 + 6, 54 - dy + 4 + metrics.ascent(), text);
        }
        // Smoothing is switched on for the slanted edges alone; the next bar needs it off to keep
        // its straight edges sharp.
        p.setRenderHint(QPainter::Antialiasing, true);
        diamond(p, x2, 64 - dy, 5, fill, kBarFrame);
        p.setRenderHint(QPainter::Antialiasing, false);
    }
}

void TKTimelinePainter::paintObjects(QImage& body) {
    const TKTimeline& t = m_timeline;
    const int w = body.width();
    const int32_t z = t.zoom();
    const int32_t s = t.scrollPos();
    const int32_t visible = t.getVisibleFrameCount();
    const QFont font = timelineFont(z == 1 ? 7 : 8);
    const QFontMetrics metrics(font);
    QPainter p(&body);
    p.setClipRect(0, 28, w, body.height() - 28);
    p.setFont(font);
    // Lock positions are collected during the loop and drawn at the end, so no later bar covers
    // them and one opacity setting serves them all.
    std::vector<QPoint> locks;
    for (const TObjectData& data : t.readItems()) {
        // A cheap test on frames comes first. The pixel test below also drops bars that are
        // scrolled out vertically.
        if (data.skip || data.endFrame < s + 1 || data.startFrame > s + visible + 1)
            continue;
        const PixelRect r = m_editor.getBarRect(data, true);
        if (r.right < 0 || r.left > w || r.bottom < 28 || r.top > body.height())
            continue;
        const bool audio = data.kind == kTimelineKindSceneClip || data.kind == kTimelineKindEventClip;
        if (audio) {
            if (TKAudioClip* clip = timelineClip(data)) {
                TKAudioSpectrum& spectrum = clip->spectrum();
                // Renders the visible part of the waveform into the strip read just below, so this
                // call has to come first. It also gets the selected and locked states, as clips
                // skip the bar and lock drawing further down.
                spectrum.drawStrip(data.startFrame, data.endFrame, z, 20, s + 1, visible,
                                   data.selected != 0, data.locked != 0);
                // Since the strip covers just the visible part, a clip that begins left of the
                // view is drawn from the left edge.
                if (!spectrum.strip().isNull())
                    p.drawImage(std::max(r.left, 0) + 1, r.top, spectrum.strip());
            }
        } else {
            p.setPen(kBarFrame);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRect(r.left, r.top - 1, r.right - r.left - 1, r.bottom - r.top + 1));
            p.fillRect(QRect(r.left + 1, r.top, r.right - r.left - 2, r.bottom - r.top),
                       data.selected ? kSelectedBar : kBar);
            const TKBase* object = timelineObject(data);
            // Transition lengths are marked on selected bars only: orange lines along the top
            // edge, one from the left end and one towards the right end.
            if (data.selected && data.hasTransitions && object) {
                const int width = r.right - r.left;
                p.setPen(QColor(255, 128, 0));
                // The duration in frames becomes pixels but is kept within the bar: 10 frames at
                // zoom 4 make 40, which a bar 30 pixels wide cuts to 28.
                const int in = std::min(object->transition(kTransitionIn).duration * z, width - 2);
                if (in > 0)
                    p.drawLine(r.left + 2, r.top + 1, r.left + 2 + in - 1, r.top + 1);
                const int out = std::min(object->transition(kTransitionOut).duration * z, width - 2);
                if (out > 0)
                    p.drawLine(r.right - 3 - out, r.top + 1, r.right - 4, r.top + 1);
            }
        }
        if (audio)
            continue; // a clip shows its waveform only
        const int glyph = kindGlyph(data);
        // Room for the icon's 16 pixels and its offset of 4.
        if (glyph >= 0 && r.right - r.left >= 4 + 16)
            p.drawImage(r.left + 4, r.top + 1, timelineGlyph(glyph));
        // The name may run up to here. A locked item gives up 16 pixels for the padlock, others
        // keep a margin of 2.
        const int right = data.locked ? r.right - 16 : r.right - 2;
        const QString name = fitText(metrics, QString::fromStdString(data.name), right - (r.left + 23));
        p.setPen(kBarText);
        // Centres the text vertically by placing its baseline. In a bar 20 high, with ascent 9 and
        // descent 2, the baseline lies (20 + 9 - 2) / 2 = 13 pixels below the top.
        p.drawText(r.left + 23, r.top + (r.bottom - r.top + metrics.ascent() - metrics.descent()) / 2,
                   name);
        // Narrow bars show no padlock, though the item is still locked.
        if (data.locked && r.right - r.left > 37)
            locks.emplace_back(r.right - 12, r.top + 7);
    }
    const QImage lock = lockGlyph(true);
    p.setOpacity(0.8);
    for (const QPoint& at : locks)
        p.drawImage(at.x(), at.y() - 4, lock);
}

// Marks the frame at which an item makes playback pause, with a diamond on the top edge of its
// bar. It runs after paintObjects so that the bars do not cover the diamonds.
void TKTimelinePainter::paintPauses(QImage& body) {
    const TKTimeline& t = m_timeline;
    QPainter p(&body);
    p.setClipRect(0, 28, body.width(), body.height() - 28);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const TObjectData& data : t.readItems()) {
        if (data.skip || (data.kind != 4 && data.kind != 5 && data.kind != 6))
            continue;
        // Gives null both for a missing object and for one that is not a speech object; either is
        // passed over.
        const auto* speech = dynamic_cast<const TKSpeechObject*>(timelineObject(data));
        if (!speech)
            continue;
        // Kind 6 does not use the pause setting; it pauses only when its speech outlasts the
        // pause. Kinds 4 and 5 pause for either reason.
        const bool pauses = (data.kind != 6 && speech->pauseEnabled()) ||
                            (speech->hasSpeech() && speech->speechOutlastsPause());
        if (!pauses)
            continue;
        const int32_t frame = speech->getPauseFrame();
        if (!t.isFrameVisible(frame))
            continue;
        // This is the column just after the pause frame. At scroll 10 and zoom 4, frame 12 fills
        // columns 4 to 7 and the diamond is centred on 8.
        const int x = (frame - t.scrollPos()) * t.zoom();
        const int top = m_editor.getBarRect(data, true).top;
        diamond(p, x, top, 7, QColor(0x7F, 0, 0), kMarkLine);
        p.setPen(kMarkLine);
        // Two short strokes inside the diamond form a pause sign.
        p.drawLine(x - 1, top - 2, x - 1, top + 2);
        p.drawLine(x + 1, top - 2, x + 1, top + 2);
    }
}

void TKTimelinePainter::paintMagnet(QImage& body) {
    const TKMagnetIndicator& m = m_editor.magnetIndicator();
    // Kind 0 means that nothing is being snapped to at the moment.
    if (!m_timeline.magnet() || m.kind == 0)
        return;
    QPainter p(&body);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::black);
    p.setBrush(Qt::red);
    QPolygon shape;
    // The tip of the triangle lies exactly on the snap point. Kind 1 points up from below it, kind
    // 2 points down from above, and any other kind points right from its left side.
    if (m.kind == 1)
        shape << QPoint(m.x, m.y) << QPoint(m.x - 6, m.y + 10) << QPoint(m.x + 6, m.y + 10);
    else if (m.kind == 2)
        shape << QPoint(m.x, m.y) << QPoint(m.x - 6, m.y - 10) << QPoint(m.x + 6, m.y - 10);
    else
        shape << QPoint(m.x, m.y) << QPoint(m.x - 10, m.y - 6) << QPoint(m.x - 10, m.y + 6);
    p.drawPolygon(shape);
}

void TKTimelinePainter::paintRuler(QImage& body) {
    const TKTimeline& t = m_timeline;
    const int w = body.width();
    const int32_t z = t.zoom();
    const int32_t s = t.scrollPos();
    QPainter p(&body);
    // Opaque over the top 28 rows, hiding whatever the earlier layers left there.
    p.fillRect(QRect(0, 0, w, 28), kRulerFill);
    const QFont font = timelineFont(7);
    const QFontMetrics metrics(font);
    p.setFont(font);
    const bool inserting = t.dragState() == kHitInsertTag && t.insertCount() > 0;
    // Tenths of a second are three frames; tick i stands at frame 3 i + 1.
    for (int tick = std::max(0, s / 3 - 1);; ++tick) {
        int x = (tick * 3 - s) * z;
        // During an insertion, ticks behind the insert frame move right by the inserted length.
        // With insert frame 10, 5 frames and zoom 4, the tick at frame 13 moves 20 pixels while
        // the one at frame 10 stays.
        if (inserting && tick * 3 + 1 > t.insertFrame())
            x += t.insertCount() * z;
        // Ends the loop, which has no condition of its own. It works because x grows with every
        // tick, so the zoom must be above zero.
        if (x > w)
            break;
        if (x < -40)
            continue;
        // Every fifth tick, half a second, is drawn longer, and every tenth carries the label in
        // seconds.
        const bool half = tick % 5 == 0;
        p.setPen(kTick);
        p.drawLine(x, half ? 22 : 25, x, 27);
        if (tick % 10 == 0) {
            const QString label = rulerLabel(tick / 10, z);
            p.setPen(Qt::white);
            const int tw = metrics.horizontalAdvance(label);
            p.drawText(x - tw / 2, (27 - metrics.height()) / 2 + 3 + metrics.ascent(), label);
        }
    }
    // The handle is left out during playback and narration; paintPlayhead then draws its line up
    // through the ruler instead.
    if (!t.playing() && !t.narrating() && t.isPlayheadVisible()) {
        const int x = m_editor.frameX(t.getPlayhead());
        p.setRenderHint(QPainter::Antialiasing, true);
        const QPolygon handle({QPoint(x - 4, 3), QPoint(x + 4, 3), QPoint(x + 4, 20), QPoint(x, 24),
                               QPoint(x - 4, 20)});
        p.setPen(Qt::white);
        p.setBrush(t.dragState() == kHitRuler ? QColor(255, 0, 0, 0x7F) : QColor(Qt::red));
        p.drawPolygon(handle);
        // The insert tag moves right with the drag while the handle stays, and a white line joins
        // the two.
        const int shift = inserting ? t.insertCount() * z : 0;
        const QPolygon tag({QPoint(x + 7 + shift, 6), QPoint(x + 10 + shift, 3),
                            QPoint(x + 22 + shift, 3), QPoint(x + 22 + shift, 9),
                            QPoint(x + 10 + shift, 9)});
        p.setBrush(inserting ? QColor(Qt::red) : QColor(0x7F, 0x7F, 0x7F));
        p.drawPolygon(tag);
        p.setRenderHint(QPainter::Antialiasing, false);
        if (inserting) {
            p.setPen(Qt::white);
            p.drawLine(x + 4, 6, x + 7 + shift, 6);
        }
    }
    // Drawn last so that the ticks and the fill do not interrupt the ruler's lower edge.
    p.setPen(kTick);
    p.drawLine(0, 27, w, 27);
}

void TKTimelinePainter::paintPlayhead(QImage& body) {
    const TKTimeline& t = m_timeline;
    if (!t.isPlayheadVisible())
        return;
    const int x = m_editor.frameX(t.getPlayhead());
    QPainter p(&body);
    p.setPen(QColor(255, 0, 0, 200));
    // Normally the line starts at the ruler's lower edge, below the handle. While playing or
    // narrating there is no handle, so it starts at the top.
    const int top = t.playing() || t.narrating() ? 1 : 27;
    p.drawLine(x, top, x, body.height());
    if (t.dragState() == kHitInsertTag && t.insertCount() > 0) {
        // A second line shows where the inserted frames end, matching the white band of
        // paintChanges.
        const int end = x + t.insertCount() * t.zoom();
        p.drawLine(end, 7, end, body.height());
    }
}

// Tells which way a scene jump leads: 1 forwards, -1 backwards, 0 when the target cannot be found,
// in which case paintMarks draws no arrow. Call it only when the timeline has marks, as the list
// is used without a check.
int TKTimelinePainter::goToSceneDirection(const TKTimelineMark& mark) const {
    const int order = m_timeline.host().sceneOrder(parseStoredInt(mark.param1(), -1));
    if (order == TKTimelineHost::kSceneUnknown)
        return 0;
    if (order != 0)
        return order;
    // An order of 0 leaves the scene undecided, so the position inside it decides. The second
    // parameter holds either one of the two special values for the scene's end and start, or the
    // id of a mark.
    const int32_t target = parseStoredInt(mark.param2(), -1);
    if (target == TKClickAction::kSceneEndMark)
        return 1;
    if (target == TKClickAction::kSceneStartMark)
        return -1;
    const TKTimelineMarks* marks = m_timeline.marks();
    // A target at the same frame, including the mark itself, counts as backwards because only a
    // later frame gives 1.
    for (int i = 0; i < marks->getCount(); ++i)
        if (marks->getMark(i)->id() == target)
            return marks->getMark(i)->getFrame() > mark.getFrame() ? 1 : -1;
    return 0;
}

void TKTimelinePainter::paintMarks(QImage& body) {
    const TKTimeline& t = m_timeline;
    const TKTimelineMarks* marks = t.marks();
    const int32_t playhead = t.getPlayhead();
    QPainter p(&body);
    const QFont font = timelineFont(6);
    const QFontMetrics metrics(font);
    p.setFont(font);
    for (int i = 0; i < marks->getCount(); ++i) {
        const TKTimelineMark* mark = marks->getMark(i);
        const int32_t frame = mark->getFrame();
        // Stopping here relies on the marks being sorted by frame.
        if (frame > t.scrollPos() + t.getVisibleFrameCount())
            break;
        if (frame < t.scrollPos())
            continue;
        const int x = m_editor.frameX(frame);
        QColor fill = Qt::black;
        // Standing under the playhead takes precedence over the stop colour.
        if (frame == playhead)
            fill = QColor(0, 128, 255);
        else if (mark->action() == TKTimelineMark::kStop)
            fill = kDarkRed;
        p.setRenderHint(QPainter::Antialiasing, true);
        // Centred on the ruler's lower edge, from 20 to 36, and independent of the vertical
        // scroll. That is why this method sets no clip.
        diamond(p, x, 28, 8, fill, kMarkLine);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::white);
        // The number is the mark's place in the list, counted from 1, so it changes when marks
        // before it come or go.
        const QString number = QString::number(i + 1);
        p.drawText(x - metrics.horizontalAdvance(number) / 2 + 1,
                   23 + (metrics.ascent() - metrics.descent()) / 2, number);
        switch (mark->action()) {
        case TKTimelineMark::kNone:
            break;
        case TKTimelineMark::kStop: {
            QPen dotted(kDarkRed);
            dotted.setDashPattern({3, 1});
            p.setPen(dotted);
            // Starts at the diamond's lower tip and runs down through all rows.
            p.drawLine(x, 36, x, body.height());
            break;
        }
        case TKTimelineMark::kGoToScene: {
            const int direction = goToSceneDirection(*mark);
            // This break leaves the switch only; the loop goes on with the next mark.
            if (direction == 0)
                break;
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(kDarkRed);
            const int ax = x + 10;
            // The arrow points right for a jump forwards and left for one backwards.
            if (direction > 0)
                p.drawPolygon(QPolygon({QPoint(ax, 25), QPoint(ax + 5, 28), QPoint(ax, 31)}));
            else
                p.drawPolygon(QPolygon({QPoint(ax + 5, 25), QPoint(ax, 28), QPoint(ax + 5, 31)}));
            p.setRenderHint(QPainter::Antialiasing, false);
            break;
        }
        case TKTimelineMark::kClose:
            p.fillRect(QRect(x + 10, 27, 4, 3), Qt::red);
            break;
        default:
            // Every action without a case of its own gets this dark red dot; the bright red one
            // stands for closing.
            p.fillRect(QRect(x + 10, 27, 4, 3), kDarkRed);
            break;
        }
    }
}

void TKTimelinePainter::paintRubberBand(QImage& body) {
    const PixelRect band = m_editor.getRubberBandRect();
    // A drag that has not yet spanned an area in both directions draws nothing.
    if (band.right <= band.left || band.bottom <= band.top)
        return;
    QPainter p(&body);
    QPen pen(Qt::black);
    pen.setDashPattern({2, 2});
    p.setPen(pen);
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height,
    // so both are reduced to stay inside the band.
    p.drawRect(toQRect(band).adjusted(0, 0, -1, -1));
    QPen grey(QColor(192, 192, 192));
    grey.setDashPattern({2, 2});
    // Shifted by one dash length, the grey dashes fill the gaps between the black ones, so the
    // outline shows on dark and light ground alike.
    grey.setDashOffset(2);
    p.setPen(grey);
    p.drawRect(toQRect(band).adjusted(0, 0, -1, -1));
}

} // namespace sc
