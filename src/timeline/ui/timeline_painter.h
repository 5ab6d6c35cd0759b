// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QString>

#include <cstdint>

namespace sc {

class TKTimeline;
class TKTimelineEditor;
class TKTimelineMark;
struct TObjectData;

// Glyph list of the bars: index by KindGlyph (0 balloon ... 17 hotkey).
enum TKTimelineGlyph : int {
    kGlyphBalloon = 0,
    kGlyphNote = 1,
    kGlyphText = 2,
    kGlyphTextAnimation = 3,
    kGlyphRectangle = 4,
    kGlyphEllipse = 5,
    kGlyphImage = 6,
    kGlyphEdit = 7,
    kGlyphButton = 8,
    kGlyphClickZone = 9,
    kGlyphAnimation = 10,
    kGlyphAudio = 11,
    kGlyphKeystroke = 12,
    kGlyphVideo = 13,
    kGlyphCursor = 14,
    kGlyphZoom = 15,
    kGlyphBlur = 16,
    kGlyphHotkey = 17,
};

// The glyph of an item's kind (-1 none). Shapes need their item to tell the
// rectangle from the ellipse.
int kindGlyph(const TObjectData& data);
// A 16 x 16 picture of a glyph of the list, drawn here.
const QImage& timelineGlyph(int index);
// The lock drawn on locked bars and track headers: 12 x 12.
QImage lockGlyph(bool locked);

// The text cut from its end until it fits the width (no ellipsis; empty
// below 0).
QString fitText(const QFontMetrics& metrics, QString text, int width);

// The font of the timeline's texts: Tahoma (else a close sans serif) at a
// point size for 96 dots per inch.
QFont timelineFont(double points, bool bold = false);

// Paints the timeline body into a picture of the body's size: the tracks,
// bars, ruler, playhead and marks, in the order and colours of the view.
class TKTimelinePainter {
public:
    TKTimelinePainter(const TKTimeline& timeline, const TKTimelineEditor& editor)
        : m_timeline(timeline), m_editor(editor) {}

    // Nothing while the timeline is not active (the picture is filled with
    // the band colour).
    void paint(QImage& body);
    // "End" or "End of Scene" in 7 pt black on the past-the-end colour.
    static QImage endLabel(const QString& text);
    // The label of a full-second tick: "7", "7s", "1:5" or "1m5s".
    static QString rulerLabel(int seconds, int zoom);
    // The arrow of a Go To Scene mark: 1 when it jumps ahead, -1 back, 0
    // when its target is not found.
    int goToSceneDirection(const TKTimelineMark& mark) const;

private:
    void paintChanges(QImage& body);
    void paintCursors(QImage& body);
    void paintTransformations(QImage& body);
    void paintObjects(QImage& body);
    void paintPauses(QImage& body);
    void paintMagnet(QImage& body);
    void paintRuler(QImage& body);
    void paintPlayhead(QImage& body);
    void paintMarks(QImage& body);
    void paintRubberBand(QImage& body);

    const TKTimeline& m_timeline;
    const TKTimelineEditor& m_editor;
};

} // namespace sc
