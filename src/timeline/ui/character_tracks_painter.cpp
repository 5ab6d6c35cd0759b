// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/ui/character_tracks_painter.h"

#include "timeline/timeline.h"
#include "timeline/ui/timeline_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <array>

namespace sc {

namespace {

const QColor kItem(0, 138, 138);
const QColor kItemSelected(0, 105, 155);
const QColor kNotEffective(128, 128, 0);
const QColor kHold(132, 255, 255, 160);
const QColor kText(239, 239, 239);

// Indexed by track, so track numbers must stay within 0..3. The values hold for a body without the
// transformation row and before vertical scrolling.
constexpr int kRowTop[4] = {55, 76, 97, 118};
constexpr int kRowBottom[4] = {73, 94, 114, 136};

// The transformation row is there only while the scene has points, and it pushes the character
// rows down by 21 px.
int transformationHeight(const TKTimeline& t) {
    return t.hasTransformationPoints() ? 21 : 0;
}

// An index outside 18..26 leaves the image fully transparent.
QImage drawCharacterGlyph(int index) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(245, 245, 245), 1.2));
    p.setBrush(Qt::NoBrush);
    switch (index) {
    case 18: // eyes
        p.drawEllipse(QRectF(1.5, 4.5, 6, 7));
        p.drawEllipse(QRectF(8.5, 4.5, 6, 7));
        p.setBrush(QColor(245, 245, 245));
        p.drawEllipse(QRectF(3.5, 7, 2, 2));
        p.drawEllipse(QRectF(10.5, 7, 2, 2));
        break;
    case 19: // head
        p.drawEllipse(QRectF(4, 1.5, 8, 9));
        p.drawLine(QPointF(8, 10.5), QPointF(8, 14.5));
        p.drawLine(QPointF(3, 14.5), QPointF(13, 14.5));
        break;
    case 20: { // turn
        // Qt counts arc angles in sixteenths of a degree: the arc starts at 30 degrees and spans
        // 300, which leaves a 60 degree gap on the right.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 300 * 16);
        p.setBrush(QColor(245, 245, 245));
        p.drawPolygon(QPolygonF({QPointF(12, 1), QPointF(15, 5), QPointF(10.5, 5.5)}));
        break;
    }
    case 21:
    case 22: { // walks
        const bool left = index == 21;
        p.drawLine(QPointF(2, 8), QPointF(14, 8));
        // The two walks are mirror images: the tip sits at x 2 with its barbs ending at 7, or at
        // 14 with them ending at 9.
        const double tip = left ? 2 : 14, back = left ? 7 : 9;
        p.drawLine(QPointF(tip, 8), QPointF(back, 3));
        p.drawLine(QPointF(tip, 8), QPointF(back, 13));
        break;
    }
    case 23: // action
        p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
        p.drawLine(QPointF(2, 5), QPointF(14, 11));
        p.drawLine(QPointF(2, 11), QPointF(14, 5));
        break;
    case 24: // point
        p.drawLine(QPointF(2, 13), QPointF(13, 3));
        p.drawLine(QPointF(13, 3), QPointF(8, 3.5));
        p.drawLine(QPointF(13, 3), QPointF(12.5, 8));
        break;
    case 25: // pose
        p.drawEllipse(QRectF(6, 1, 4, 4));
        p.drawLine(QPointF(8, 5), QPointF(8, 10));
        p.drawLine(QPointF(2, 5), QPointF(14, 5));
        p.drawLine(QPointF(8, 10), QPointF(4, 15));
        p.drawLine(QPointF(8, 10), QPointF(12, 15));
        break;
    case 26: // idle
        p.drawEllipse(QRectF(6, 1, 4, 4));
        p.drawLine(QPointF(8, 5), QPointF(8, 10));
        p.drawLine(QPointF(8, 6), QPointF(5, 10));
        p.drawLine(QPointF(8, 6), QPointF(11, 10));
        p.drawLine(QPointF(8, 10), QPointF(6, 15));
        p.drawLine(QPointF(8, 10), QPointF(10, 15));
        break;
    default:
        break;
    }
    return image;
}

// x is the flat base of the triangle; the tip lies 3 px further in the pointing direction, halfway
// between top and bottom.
void arrowhead(QPainter& p, int x, int top, int bottom, bool right, const QColor& colour) {
    const int cy = (top + bottom) / 2;
    const QPolygon tip = right
                             ? QPolygon({QPoint(x, cy - 3), QPoint(x + 3, cy), QPoint(x, cy + 3)})
                             : QPolygon({QPoint(x, cy - 3), QPoint(x - 3, cy), QPoint(x, cy + 3)});
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(tip);
}

// The dashes of a span outline: three red pixels, two grey.
void stippledRect(QPainter& p, const QRect& r) {
    QPen pen(Qt::red, 1);
    pen.setDashPattern({3, 2});
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
    p.drawRect(r);
    QPen grey(QColor(180, 180, 180), 1);
    grey.setDashPattern({2, 3});
    // Both patterns repeat every 5 px. Red covers pixels 0 to 2, and the offset of -3 starts the
    // grey dash at pixel 3, so it fills just the gaps red leaves.
    grey.setDashOffset(-3);
    p.setPen(grey);
    p.drawRect(r);
}

// Selection wins over the not effective colour, so a selected bar doesn't show whether it is
// effective.
QColor barColour(const TKTimelineCharacter::Bar& b) {
    if (b.selected)
        return kItemSelected;
    return b.effective ? kItem : kNotEffective;
}

} // namespace

// In body pixels before vertical scrolling; the rectangle functions below subtract vertScrollPos()
// themselves.
int characterRowTop(const TKTimeline& t, int track) {
    return transformationHeight(t) + kRowTop[track];
}

int characterRowBottom(const TKTimeline& t, int track) {
    return transformationHeight(t) + kRowBottom[track];
}

// The scrolled flag concerns only x; vertical scrolling is always applied. QRect includes both
// corner points, so the width is one more than the difference: at zoom 4 and scroll position 5,
// frames 10..20 give x 20..60, 41 px wide.
QRect characterItemRect(const TKTimeline& t, int track, int32_t start, int32_t end, bool scrolled) {
    const int32_t z = t.zoom();
    const int32_t shift = scrolled ? t.scrollPos() * z : 0;
    const int top = characterRowTop(t, track) - t.vertScrollPos();
    const int bottom = characterRowBottom(t, track) - t.vertScrollPos();
    return QRect(QPoint(start * z - shift, top), QPoint(end * z - shift, bottom));
}

// The pending span runs from the playhead. At zoom 4, unscrolled, with the playhead at 10 and a
// span of 5 frames, x goes from 39 to 59. The extra -1 matches the one pixel shift
// paintCharacterTracks() gives the bars.
QRect characterSpanRect(const TKTimeline& t, int track) {
    const TKTimelineCharacter* c = t.character();
    const int32_t length = c ? c->pendingSpan(track) : 0;
    // The empty rectangle returned here is how paintCharacterTracks() learns that the track has no
    // span to outline.
    if (length <= 0)
        return {};
    const int32_t z = t.zoom();
    const int32_t p = std::max(t.getPlayhead(), 0);
    const int32_t shift = t.scrollPos() * z;
    const int top = characterRowTop(t, track) - t.vertScrollPos();
    const int bottom = characterRowBottom(t, track) - t.vertScrollPos();
    return QRect(QPoint(p * z - 1 - shift, top), QPoint((p + length) * z - 1 - shift, bottom));
}

// Eyes and head have one glyph each whatever the bar's kind; on other tracks the kind picks it. -1
// means no glyph, and the painter then draws none.
int characterGlyph(int track, const TKTimelineCharacter::Bar& bar) {
    if (track == kTrackEyes)
        return 18;
    if (track == kTrackHead)
        return 19;
    switch (bar.kind) {
    case 1:
        return 20;
    case 2:
        return bar.walksLeft ? 21 : 22;
    case 3:
        return 23;
    case 4:
        return 24;
    case 5:
        return 25;
    case 6:
        return 26;
    default:
        return -1;
    }
}

const QImage& characterGlyphImage(int index) {
    // Drawn once on the first call and kept from then on, so returning references is fine. Slot i
    // holds glyph 18 + i, and indices outside 18..26 get the null image.
    static const std::array<QImage, 9> glyphs = [] {
        std::array<QImage, 9> all;
        for (int i = 0; i < 9; ++i)
            all[size_t(i)] = drawCharacterGlyph(18 + i);
        return all;
    }();
    static const QImage none;
    return index >= 18 && index <= 26 ? glyphs[size_t(index - 18)] : none;
}

// Paints in layers: holds and bars of three tracks, then speech, and the pending spans last so
// that they lie on top.
void paintCharacterTracks(QImage& body, const TKTimeline& t) {
    const TKTimelineCharacter* c = t.character();
    if (!c)
        return;
    const int32_t z = t.zoom();
    const int32_t s = t.scrollPos();
    const int32_t lastVisible = s + t.getVisibleFrameCount();
    const int32_t length = t.sceneLength();
    // The x of the scene's end.
    const int endX = length <= lastVisible ? (length - s) * z : body.width() - 1;
    QPainter p(&body);
    // Keeps rows that are scrolled upwards from painting over the top 28 px.
    p.setClipRect(0, 28, body.width(), body.height() - 28);
    const QFont font = timelineFont(z == 1 ? 7 : 8);
    const QFontMetrics metrics(font);
    p.setFont(font);

    auto overlapsSpan = [&](int track, const TKTimelineCharacter::Bar& b) {
        const int32_t span = c->pendingSpan(track);
        const int32_t from = std::max(t.getPlayhead(), 0);
        // Both ends count as overlapping: with the playhead at 10 and a span of 5, a bar is hit if
        // it starts by 15 and ends at 10 or later.
        return c->replaceWarning(track) && span > 0 && b.start <= from + span && b.end >= from;
    };

    for (int track : {kTrackEyes, kTrackHead, kTrackAnimations}) {
        const std::vector<TKTimelineCharacter::Bar> bars = c->trackBars(track);
        for (size_t i = 0; i < bars.size(); ++i) {
            const TKTimelineCharacter::Bar& b = bars[i];
            const QRect r = characterItemRect(t, track, b.start, b.end, true);
            // A pose left in place holds until the next item.
            if (b.holds) {
                const TKTimelineCharacter::Bar* next = i + 1 < bars.size() ? &bars[i + 1] : nullptr;
                // The hold reaches to just before the next bar, or to the scene's end after the
                // last one. A negative value means it ends left of the view.
                int h = next ? z * (next->start - s) - 1 : endX;
                if (h >= 0) {
                    h = std::min(h, endX);
                    if (h > r.right() + 2) {
                        p.fillRect(QRect(QPoint(r.right() - 1, r.top()), QPoint(h, r.bottom())),
                                   kHold);
                        arrowhead(p, r.right() - 1, r.top(), r.bottom(), true, barColour(b));
                        // The closing arrowhead takes the next bar's colour and is left out when
                        // that bar starts beyond the scene's end.
                        if (next && next->start <= length)
                            arrowhead(p, h, r.top(), r.bottom(), false, barColour(*next));
                    }
                }
            }
            // This test has to follow the hold: a bar that ended left of the view can still have a
            // hold reaching into it.
            if (b.end < s)
                continue;
            // Stopping here relies on the bars being sorted by start.
            if (b.start > lastVisible)
                break;
            // Only animation bars turn red themselves. Eyes and head get a translucent red span at
            // the end, and speech a different waveform.
            const QColor fill = track == kTrackAnimations && overlapsSpan(track, b)
                                    ? QColor(255, 0, 0)
                                    : barColour(b);
            const QRect bar = r.translated(-1, 0);
            p.fillRect(bar, fill);
            const int glyph = characterGlyph(track, b);
            // The 16 px glyph needs 4 px of room on either side; narrower bars go without it.
            if (glyph >= 0 && bar.width() >= 16 + 8)
                p.drawImage(bar.left() + 4, bar.top() + (bar.height() - 16) / 2,
                            characterGlyphImage(glyph));
            const QString caption = track == kTrackEyes   ? QStringLiteral("Eyes")
                                    : track == kTrackHead ? QStringLiteral("Head")
                                                          : QString::fromStdString(b.caption);
            p.setPen(kText);
            // The caption starts 20 px in, whether or not a glyph was drawn, and keeps 5 px free
            // on the right. drawText() takes the baseline as y: a height of 19 with ascent 10 and
            // descent 3 puts it 13 px below the top.
            p.drawText(bar.left() + 20,
                       bar.top() + (bar.height() + metrics.ascent() - metrics.descent()) / 2,
                       fitText(metrics, caption, bar.width() - 25));
        }
    }

    // Speech: the waveforms, or their warning variant under a replace.
    const std::vector<TKTimelineCharacter::Bar> speech = c->trackBars(kTrackSpeech);
    for (size_t i = 0; i < speech.size(); ++i) {
        const TKTimelineCharacter::Bar& b = speech[i];
        if (b.end < s)
            continue;
        if (b.start > lastVisible)
            break;
        const QRect r = characterItemRect(t, kTrackSpeech, b.start, b.end, true);
        // The index must be the bar's position in trackBars(), so bars off screen are skipped
        // without renumbering. A missing or null waveform falls back to a plain bar.
        const QImage* wave = c->speechWave(int(i), z, overlapsSpan(kTrackSpeech, b));
        if (wave && !wave->isNull())
            p.drawImage(r.topLeft(), *wave);
        else
            p.fillRect(r.translated(-1, 0), barColour(b));
    }

    for (int track : {kTrackEyes, kTrackHead, kTrackSpeech, kTrackAnimations}) {
        const QRect span = characterSpanRect(t, track);
        if (span.isEmpty())
            continue;
        // The fill is half transparent, so the bars about to be replaced stay visible beneath it.
        if (c->replaceWarning(track) && (track == kTrackEyes || track == kTrackHead))
            p.fillRect(span, QColor(255, 0, 0, 0x7F));
        stippledRect(p, span);
    }
}

} // namespace sc
