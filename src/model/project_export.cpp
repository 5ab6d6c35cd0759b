// SPDX-License-Identifier: GPL-3.0-or-later
// What publishing asks of the project, and the whole-project timing edits.
#include "model/project.h"

#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/frame_store.h"
#include "flash/font_outlines.h"
#include "model/key_strokes_collection.h"
#include "model/object_base.h"
#include "model/timeline_marks.h"

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <set>

namespace sc {

namespace {

// Answers what publishing needs to know about a project, such as its scenes, object kinds, video
// size, duration and target folder, and makes timing edits across all scenes. The queries read the
// settings and walk the scenes in project order. Scenes that are not included do not count for the
// duration, large-movie and character checks, while the image export can take them in through
// includeHidden. Menu height is measured from "menu.xml" and kept in m_menuHeight, and
// equalizeSceneDurations adjusts the other scenes to the current one.
constexpr int64_t kLargeMovieFrames = 54000;
// Kinds 2..12 and 17..20.
constexpr unsigned long kAllKindsMask = 0x1E1FFC;
// Bit 10 alone, a set that holds just kind 10.
constexpr unsigned long kCursorKindMask = 0x400;

// Meant for values of zero or more: with step 16, 1366 becomes 1376 and 768 stays 768.
int roundUp(int v, int step) {
    return (v + step - 1) / step * step;
}

// Height in pixels of a line of text of the font at the size in points on
// a 96 dpi screen; 0 when no face can be opened.
int textLineHeight(const std::string& family, double points) {
    auto font = FontOutlines::open(family, false, false, 1);
    if (!font)
        return 0;
    const FontTextMetrics m = (*font)->textMetrics();
    // 12 points give 16 pixels, and 10 points give 13 after rounding.
    const double pixels = std::nearbyint(points * 96.0 / 72.0);
    // The metrics are in units of the em square, so they are scaled by the pixel size over
    // kGlyphEmSize.
    return int(std::nearbyint(double(m.ascent + m.descent) * pixels / kGlyphEmSize));
}

// The font element's attributes of "menu.xml".
struct MenuFont {
    QString name;
    QString size;
    // Set only when the whole expected structure was there; the texts alone prove nothing.
    bool found = false;
};

// Root element with more than two element children: the second child is the
// style element and its first child element the font element.
MenuFont readMenuFont(QXmlStreamReader& xml) {
    MenuFont font;
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    if (xml.atEnd())
        return font;
    int children = 0;
    bool haveStyleFont = false;
    while (xml.readNextStartElement()) {
        ++children;
        if (children == 2) {
            if (xml.readNextStartElement()) {
                const QXmlStreamAttributes attributes = xml.attributes();
                font.name = attributes.value("name").toString();
                font.size = attributes.value("size").toString();
                haveStyleFont = attributes.hasAttribute("name") && attributes.hasAttribute("size");
                // Leaves the font element; the skip after it leaves the style element, so the loop
                // goes on with the root's third child.
                xml.skipCurrentElement();
            }
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    // Checked after the last child, so an XML error further down also rejects the font.
    font.found = !xml.hasError() && children > 2 && haveStyleFont;
    return font;
}

} // namespace

// Appends to the list without clearing it. Scenes come out in project order, whatever the order of
// the selection or of the listed numbers.
void TKProject::getExportScenes(std::vector<TKSlide*>& scenes,
                                 const std::vector<TKSlide*>& selected) const {
    const TKImagesOptions& options = m_settings.imagesOptions;
    auto taken = [&](const TKSlide* s) { return s->included() || options.includeHidden; };
    switch (options.sceneRange) {
    case 0:
        for (int i = 0; i < m_slides.count(); ++i)
            if (taken(m_slides.getItem(i)))
                scenes.push_back(m_slides.getItem(i));
        break;
    case 1:
        for (int i = 0; i < m_slides.count(); ++i)
            if (std::find(selected.begin(), selected.end(), m_slides.getItem(i)) !=
                    selected.end() &&
                taken(m_slides.getItem(i)))
                scenes.push_back(m_slides.getItem(i));
        break;
    case 2: {
        // As a set, repeated numbers add a scene only once, and numbers without a scene are
        // ignored.
        const std::set<int32_t> listed(options.sceneNumbers.begin(), options.sceneNumbers.end());
        for (int i = 0; i < m_slides.count(); ++i)
            if (listed.count(m_slides.getItem(i)->number()) && taken(m_slides.getItem(i)))
                scenes.push_back(m_slides.getItem(i));
        break;
    }
    default:
        break;
    }
}

TKByteSet TKProject::getExportOptionSet() const {
    // Range 0 takes the full mask, 1 the cursor, 3 the user's own choice; other values give an
    // empty set.
    switch (m_settings.imagesOptions.objectRange) {
    case 0:
        return TKByteSet(kAllKindsMask);
    case 1:
        return TKByteSet(kCursorKindMask);
    case 3:
        return m_settings.imagesOptions.customKinds;
    default:
        return {};
    }
}

void TKProject::getVideoSize(int& w, int& h) const {
    const TKMp4Options& mp4 = m_settings.mp4Options;
    w = mp4.customSize ? mp4.width : width();
    h = mp4.customSize ? mp4.height : height();
    // The video encoder takes whole 16-pixel blocks.
    constexpr int kStep = 16;
    // Rounding up means that no part of the picture has to be cut off.
    w = roundUp(w, kStep);
    h = roundUp(h, kStep);
}

bool TKProject::isVideoSizeSupported() const {
    // The encoders here take every size the project can have.
    return true;
}

bool TKProject::isLargeMovie() const {
    int64_t total = 0;
    for (int i = 0; i < m_slides.count(); ++i) {
        const TKSlide* s = m_slides.getItem(i);
        if (!s->included())
            continue;
        if (s->isVeryLong())
            return true;
        // A scene without length still counts as one frame, and the sum is 64-bit so that long
        // projects do not overflow it.
        total += std::max(s->frames().getLength(), 1) + int64_t(s->transitionDuration());
    }
    return total > kLargeMovieFrames;
}

bool TKProject::hasCharacters() const {
    for (int i = 0; i < m_slides.count(); ++i) {
        const TKSlide* s = m_slides.getItem(i);
        if (s->included() && s->character() && s->character()->isShown())
            return true;
    }
    return false;
}

int64_t TKProject::getExportDuration() const {
    int64_t total = 0;
    for (int i = 0; i < m_slides.count(); ++i) {
        TKSlide* s = m_slides.getItem(i);
        if (s->included())
            total += s->getExportLength(0);
    }
    return total;
}

std::string TKProject::getOutputFolder() const {
    if (!m_settings.exportInFolder)
        return m_settings.outputFolder;
    return buildExportFolder(m_settings.outputFolder, m_fileName, m_settings.name,
                             m_settings.exportFormat);
}

void TKProject::measureMenuHeight() {
    // Cleared first, so each early return below leaves the height at 0.
    m_menuHeight = 0;
    QFile file(QString::fromStdString(m_workFolder + "menu.xml"));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader xml(&file);
    const MenuFont font = readMenuFont(xml);
    if (!font.found)
        return;
    bool ok = false;
    const double size = font.size.trimmed().toDouble(&ok);
    // Written as a negation so that a size that is not a number is refused too.
    if (!ok || !(size > 0.0) || size > 1000.0)
        return;
    const int height = textLineHeight(font.name.toStdString(), size);
    if (height > 0)
        m_menuHeight = height + 10;
}

void TKProject::equalizeSceneDurations() {
    const TKSlide* current = getCurrentSlide();
    if (!current)
        return;
    const int32_t L = current->frames().getLength();
    for (int i = 0; i < m_slides.count(); ++i) {
        TKSlide& s = *m_slides.getItem(i);
        if (&s == current)
            continue;
        // Shorter scenes are simply extended; longer ones need the content check below before they
        // are cut.
        if (s.frames().getLength() <= L) {
            s.setLength(L);
            continue;
        }
        // Starts at the wanted length and grows to the end of the scene's content. With L = 60, an
        // object ending at 90 and a sound ending at 120, the scene gets 120 frames.
        int32_t d = L;
        const TKFMFile& frames = s.frames();
        if (frames.count() > 0)
            d = std::max(d, frames.getFrameStart(frames.count() - 1));
        const TKCursors& cursors = s.cursors();
        if (cursors.groupCount() > 0)
            if (const TKPoint* p = cursors.getGroup(cursors.groupCount() - 1)->lastPoint())
                d = std::max(d, p->getFrame());
        const TKLayersCollection& layers = s.layers();
        for (int k = 0; k < layers.count(); ++k) {
            const TKBase* object = layers.getItem(k);
            // Objects that belong to an event do not hold the scene's length.
            if (!object->eventOwner())
                d = std::max(d, object->endFrame());
        }
        d = std::max(d, s.keystrokes().getLastEndFrame());
        for (const auto& clip : s.audioItems())
            d = std::max(d, clip->endFrame());
        TKTimelineMarks& marks = s.marks();
        if (marks.getCount() > 0) {
            TKTimelineMark* mark = marks.getMark(marks.getCount() - 1);
            // Sets the stored position to the frame the mark reports, so that the position and the
            // length computed from it agree.
            mark->setPosition(mark->getFrame());
            d = std::max(d, mark->getFrame());
        }
        TKTransformationPoints& points = s.transformation();
        if (points.count() > 0) {
            TKTransformationPoint* point = points.getItem(points.count() - 1);
            point->setTime(point->getFrame());
            d = std::max(d, point->getFrame());
        }
        if (s.character() && s.character()->isShown())
            d = std::max(d, s.character()->getLastFrame());
        // Moved back before the scene is cut, so the current frame does not point past the new
        // end.
        if (s.currentFrame() > d)
            s.setCurrentFrame(d);
        s.setLength(d);
    }
}

Status TKProject::backupSceneTimings() {
    Status first;
    for (int i = 0; i < m_slides.count(); ++i) {
        TKSlide& s = *m_slides.getItem(i);
        s.frames().saveTimes();
        // A failure does not stop the loop: the remaining scenes are still backed up, and the
        // first error is returned.
        if (Status saved = s.cursors().saveBackup(); !saved && first.ok())
            first = saved;
    }
    return first;
}

} // namespace sc
