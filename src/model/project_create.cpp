// SPDX-License-Identifier: GPL-3.0-or-later
// New scenes and objects, the project's pictures and the personalize steps.
#include "model/project.h"

#include "common/common_unit.h"
#include "common/frame_store.h"
#include "common/image_utils.h"
#include "common/pack_files.h"
#include "common/program_settings.h"
#include "model/object_base.h"
#include "model/object_registry.h"
#include "model/timeline_marks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>

namespace sc {

namespace {

// Creates scenes and objects, renders a project's thumbnail and preview pictures, and applies the
// personalize settings. An object starts from a tool code: a fixed table gives its kind, size and
// fades, and a setup callback, kept in a map behind a mutex, can fill it in or refuse it.
// createObject runs these steps in order, then sets the time span and centres the box last,
// because earlier steps may change the size. Scenes come from newSlide, which ties number, name
// and frame file together, and then join the collection that owns them.
constexpr int kImageToolFirst = 61;
constexpr int kImageToolLast = 63;

// Tool code, kind, size (0 x 0: its own), default fades, fitted to the text.
struct ToolRow {
    // Codes 6, 7 and 16 to 60 have no row, so objectToolFor gives null for them and createObject
    // makes nothing.
    int code;
    TKObjectTool tool;
};

// Several codes may share a kind: 4 and 5 are both shapes, 150 and 100 square, and 61 to 63 are
// all images. The array size must follow the number of rows, since too small a number does not
// compile and too large a one adds zeroed rows at the end.
constexpr std::array<ToolRow, 17> kTools = {{
    {0, {kKindBalloon, 0, 0, true, false}},
    {1, {kKindNote, 200, 200, true, false}},
    {2, {kKindText, 200, 100, true, true}},
    {3, {kKindTextAnimation, 240, 100, true, true}},
    {4, {kKindShape, 150, 150, true, false}},
    {5, {kKindShape, 100, 100, true, false}},
    {8, {kKindEdit, 200, 30, false, false}},
    {9, {kKindButton, 150, 30, false, true}},
    {10, {kKindClickZone, 180, 40, false, true}},
    {11, {kKindAnimation, 0, 0, true, false}},
    {12, {kKindFLV, 0, 0, true, false}},
    {13, {kKindZoomArea, 0, 0, false, false}},
    {14, {kKindBlur, 200, 50, false, false}},
    {15, {kKindHotkey, 0, 0, false, false}},
    {61, {kKindImage, 0, 0, true, false}},
    {62, {kKindImage, 0, 0, true, false}},
    {63, {kKindImage, 0, 0, true, false}},
}};

// A function-local static is built on first use, so a setup can be registered even from another
// unit's static initialiser.
std::mutex& setupMutex() {
    static std::mutex m;
    return m;
}

// Callers hold setupMutex for as long as they use the returned reference.
std::map<int, TKObjectToolSetup>& setups() {
    static std::map<int, TKObjectToolSetup> table;
    return table;
}

// Returns a copy, so the lock is already released when createObject runs the callback; a callback
// that registers or looks up setups therefore does not deadlock. An empty function means that
// nothing is registered.
TKObjectToolSetup setupFor(int code) {
    std::lock_guard<std::mutex> lock(setupMutex());
    auto it = setups().find(code);
    return it == setups().end() ? TKObjectToolSetup() : it->second;
}

// A custom transition of 10 frames that only fades.
void setDefaultFade(TKBase& object, int side) {
    object.setCustomTransition(side, 0);
    TKTransition& t = object.transition(side);
    t.fade = true;
    t.direction = 0;
    t.accelerate = false;
    t.faster = false;
    t.spin = false;
    t.blur = false;
    t.scaleMode = 0;
}

// Halves go to the even number in the default rounding mode: 5 gives 2 and 7 gives 4.
int roundHalf(float v) {
    return int(std::nearbyint(double(v) / 2.0));
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Grey level of a pixel: the weighted intensity 61/174/21 of 256.
uint8_t intensity(QRgb c) {
    // The weights add up to 256, so white stays 255 and the result always fits a byte.
    return uint8_t((qRed(c) * 61 + qGreen(c) * 174 + qBlue(c) * 21) >> 8);
}

// Blends towards black; adding 127 rounds the division to nearest. Grey 200 at alpha 80 gives (200
// * 175 + 127) / 255 = 137.
uint8_t darken(int c, int alpha) {
    return uint8_t((c * (255 - alpha) + 127) / 255);
}

} // namespace

const TKObjectTool* objectToolFor(int toolCode) {
    for (const ToolRow& row : kTools)
        if (row.code == toolCode)
            return &row.tool;
    return nullptr;
}

// An empty function removes the entry, and the tool then works from its table row alone.
void setObjectToolSetup(int toolCode, TKObjectToolSetup setup) {
    std::lock_guard<std::mutex> lock(setupMutex());
    if (setup)
        setups()[toolCode] = std::move(setup);
    else
        setups().erase(toolCode);
}

// Tries the box right-above the point, right-below, left-above and left-below, and takes
// right-below when none fits. In an 800 x 600 scene a 200 x 100 balloon at (700, 50) overflows on
// the right and at the top, so it gets angle 203 and the box 533, 48 to 733, 148.
TKBalloonPlacement placeBalloon(int x, int y, int w, int h, int W, int H) {
    TKBalloonPlacement p;
    if (x + w <= W && y - h >= 0)
        p.angle = 23;
    else if (x + w <= W && y + h <= H)
        p.angle = 157;
    else if (x - w >= 0 && y - h >= 0)
        p.angle = 337;
    else if (x - w >= 0 && y + h <= H)
        p.angle = 203;
    else
        p.angle = 157;
    // Each case keeps the box exactly w by h. The point lies 33 inside the near side edge and 2
    // inside the near top or bottom edge.
    switch (p.angle) {
    case 23:
        p.left = x - 33;
        p.top = y - h + 2;
        p.right = x - 33 + w;
        p.bottom = y + 2;
        break;
    case 203:
        p.left = x - w + 33;
        p.top = y - 2;
        p.right = x + 33;
        p.bottom = y + h - 2;
        break;
    case 337:
        p.left = x - w + 33;
        p.top = y - h + 2;
        p.right = x + 33;
        p.bottom = y + 2;
        break;
    default:
        p.left = x - 33;
        p.top = y - 2;
        p.right = x - 33 + w;
        p.bottom = y + h - 2;
        break;
    }
    return p;
}

std::string templateTextToRtf(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Escaping comes before the markers are replaced; the other way round, the braces that the
    // markers bring in would be escaped and show up as text.
    for (char c : text) {
        if (c == '{' || c == '}' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    auto replaceAll = [](std::string& s, const std::string& from, const std::string& to) {
        // The search goes on behind the inserted text, so a replacement is never scanned again.
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    };
    replaceAll(escaped, "<%RTF BOLD BEGIN%>", "{\\b ");
    replaceAll(escaped, "<%RTF BOLD END%>", "}");
    return escaped;
}

// Makes a quarter-size grey picture with a fading reflection under it. An 800 x 600 frame gives
// 200 x 150 for the picture, 4 empty rows and 75 rows of reflection, 229 rows in all. A null frame
// or one under 4 pixels in either direction gives a null image.
QImage makeFirstScenePreview(const QImage& frame) {
    if (frame.isNull())
        return {};
    const QImage src = frame.convertToFormat(QImage::Format_ARGB32);
    const int W = src.width();
    const int H = src.height();
    const int w = W / 4;
    const int h = H / 4;
    if (w <= 0 || h <= 0)
        return {};
    QImage out(w, h / 2 + h + 4, QImage::Format_ARGB32);
    out.fill(0);
    for (int y = 0; y < h; ++y) {
        // Nearest-row sampling: with H = 600 and h = 150, row y reads source row 4 * y, and the
        // last row stays below H.
        const auto* srow = reinterpret_cast<const QRgb*>(src.constScanLine(y * H / h));
        auto* drow = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int g = intensity(srow[x * W / w]);
            // A checkerboard of two strengths: grey 200 becomes 137 where x and y have the same
            // parity and 153 elsewhere.
            const int alpha = (x % 2) == (y % 2) ? 80 : 60;
            const uint8_t d = darken(g, alpha);
            drow[x] = qRgba(d, d, d, 255);
        }
    }
    const double half = h / 2.0;
    // Mirrors the finished rows of the output, not the source, so the reflection carries the same
    // grey pattern. Row 0 copies the last picture row.
    for (int r = 0; r < h / 2; ++r) {
        const auto* from = reinterpret_cast<const QRgb*>(out.constScanLine(h - r - 1));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(r + h + 4));
        // Alpha falls from 150 and reaches 0 three quarters of the way down; for h = 150 it is 150
        // at row 0, 51 at row 37 and 0 from row 56 on. The clamp stops the negative values below
        // that.
        const int alpha = std::clamp(int(std::trunc(150.0 - 200.0 * r / half)), 0, 255);
        for (int x = 0; x < w; ++x)
            to[x] = (from[x] & 0x00FFFFFFu) | (QRgb(alpha) << 24);
    }
    return out;
}

// ---- Scenes ------------------------------------------------------------------------

int TKProject::getInsertionIndex() const {
    const int count = m_slides.count();
    if (count == 0)
        return 0;
    // Value 0 inserts at the start, 2 before the anchor scene, 3 and 4 after it, and others at the
    // end. With the anchor at index 4, mode 2 gives 4 and mode 3 gives 5. An anchor that is not
    // found also means the end.
    const uint8_t position = m_context.settings().insertPosition();
    switch (position) {
    case 0:
        return 0;
    case 2:
    case 3:
    case 4: {
        const int anchor = indexOfSceneNumber(m_insertAnchorScene);
        if (anchor < 0)
            return count;
        return position == 2 ? anchor : anchor + 1;
    }
    default:
        return count;
    }
}

// The number is drawn first because the default name and the frame file both derive from it:
// number 7 gives "Scene 7" and a file name ending in "7". The work folder is joined as plain text,
// so it must bring its own trailing separator. The caller owns the scene until it is inserted.
std::unique_ptr<TKSlide> TKProject::newSlide(const std::string& name) {
    const uint16_t number = nextSceneNumber();
    auto slide = std::make_unique<TKSlide>(*this);
    slide->setNumber(number);
    slide->setName(name.empty() ? "Scene " + std::to_string(number) : name);
    slide->frames().setFileName(m_workFolder + std::to_string(number));
    return slide;
}

TKSlide* TKProject::insertSlide(std::unique_ptr<TKSlide> slide, int index) {
    // A scene made by appending pictures (an import, a split) still holds its
    // last picture and encoder state; the canvas decodes what it shows.
    slide->releaseImageCache();
    if (index >= m_slides.count())
        return m_slides.append(std::move(slide));
    return m_slides.insert(index, std::move(slide));
}

TKSlide* TKProject::addScene() {
    const int index = getInsertionIndex();
    TKSlide* slide = insertSlide(newSlide({}), index);
    // Recorded after the insertion, so the undo step holds the index the scene really got.
    if (m_undoSlides)
        m_undoSlides->recordInsert(*slide, m_slides.indexOf(slide));
    notify(&TKProjectObserver::scenesChanged, *this);
    notify(&TKProjectObserver::timingChanged, *this);
    setModified(true);
    return slide;
}

// ---- Objects -----------------------------------------------------------------------

TKBase* TKProject::createObject(int toolCode, int x, int y, TKSlide* slide, int duration,
                                const PictureChoice& choosePicture) {
    // Null comes back for a missing slide, an unknown tool code or a refused creation, each time
    // before the project is marked as modified.
    if (!slide)
        return nullptr;
    const TKObjectTool* tool = objectToolFor(toolCode);
    if (!tool)
        return nullptr;
    TKBase* object = slide->objectRegistry().createObject(tool->kind, *slide).value_or(nullptr);
    if (!object)
        return nullptr;
    object->assignNextNumber();
    object->assignDefaultName();
    object->setStartWithDefaultDuration(slide->currentFrame());

    bool made = true;
    // The setup runs before the fades and the table size, so both override what it set. Returning
    // false cancels the object.
    if (TKObjectToolSetup setup = setupFor(toolCode))
        made = setup(*object, toolCode);
    if (made && tool->defaultFades) {
        setDefaultFade(*object, kTransitionIn);
        setDefaultFade(*object, kTransitionOut);
    }
    if (made && tool->width > 0)
        object->setBounds({0.0f, 0.0f, float(tool->width), float(tool->height)});
    // The callback gets the image tool as 0 to 2, so code 62 passes 1. Without a callback an image
    // tool makes no object.
    if (made && toolCode >= kImageToolFirst && toolCode <= kImageToolLast)
        made = choosePicture && choosePicture(*object, toolCode - kImageToolFirst);
    // The object is already on the slide here, so a refusal has to take it off again.
    if (!made) {
        object->deleteFromSlide();
        return nullptr;
    }

    // A duration of -1 leaves the end to autoTime; otherwise a start at 40 with duration 30 ends
    // at 70.
    if (duration == -1)
        object->autoTime();
    else
        object->setEndFrame(object->startFrame() + duration);
    // Has to come before the centring below, which reads the final box.
    if (tool->fitToText)
        object->autoSize(false);

    // The given point becomes the centre: a box 200 wide placed at x = 300 runs from 200 to 400.
    const TFloatRect box = object->bounds();
    const float w = box.width();
    const float h = box.height();
    const float left = float(x - roundHalf(w));
    const float top = float(y - roundHalf(h));
    object->setBounds({left, top, left + w, top + h});

    // While an event is being edited, the new object is also attached to that event's owner.
    if (slide->isEditingEvent())
        if (TKBase* owner = slide->eventOwner())
            owner->addEventObject(object, slide->eventKind());

    // The movie waits for the learner while an interactive object shows.
    if (tool->kind == kKindEdit || tool->kind == kKindButton || tool->kind == kKindClickZone) {
        const int32_t start = object->startFrame();
        const int32_t end = object->endFrame();
        TKTimelineMarks& marks = slide->marks();
        bool hasStop = false;
        for (int i = 0; i < marks.getCount(); ++i) {
            const TKTimelineMark* mark = marks.getMark(i);
            if (mark->action() == TKTimelineMark::kStop && mark->getFrame() >= start &&
                mark->getFrame() <= end)
                hasStop = true;
        }
        // A stop mark anywhere from start to end, both included, is enough. Otherwise one is set
        // at two thirds of the span: 30 to 90 gives 90 - 60 / 3 = 70.
        if (!hasStop) {
            const int index = marks.addMark({}, double(end - (end - start) / 3));
            if (TKTimelineMark* mark = marks.getMark(index))
                mark->setAction(TKTimelineMark::kStop);
        }
    }
    setModified(true);
    return object;
}

TKBase* TKProject::createObjectOnCurrentSlide(int toolCode, int x, int y, int duration,
                                              const PictureChoice& choosePicture) {
    return createObject(toolCode, x, y, getCurrentSlide(), duration, choosePicture);
}

// ---- Pictures of the project ---------------------------------------------------------

bool TKProject::getThumbnail(QImage& picture) const {
    // The picture always has the pack's thumbnail size and starts transparent, even when false is
    // returned.
    picture =
        QImage(TPackFiles::kThumbnailWidth, TPackFiles::kThumbnailHeight, QImage::Format_ARGB32);
    picture.fill(0);
    const TKSlide* slide = getCurrentSlide();
    // Without a current scene the first included one stands in.
    for (int i = 0; !slide && i < m_slides.count(); ++i)
        if (m_slides.getItem(i)->included())
            slide = m_slides.getItem(i);
    if (!slide)
        return false;
    QImage& thumb = const_cast<TKSlide*>(slide)->thumbnail();
    // A scene without a thumbnail still counts as success and leaves the picture transparent.
    if (thumb.isNull())
        return true;
    // Drawn over transparent black, a blended picture keeps its own pixels.
    const QImage src = thumb.convertToFormat(QImage::Format_ARGB32);
    // Nothing is scaled: a larger thumbnail is cropped at the right and bottom, a smaller one
    // leaves a transparent margin.
    const int w = std::min(src.width(), picture.width());
    const int h = std::min(src.height(), picture.height());
    for (int y = 0; y < h; ++y)
        std::copy_n(reinterpret_cast<const QRgb*>(src.constScanLine(y)), w,
                    reinterpret_cast<QRgb*>(picture.scanLine(y)));
    return true;
}

bool TKProject::renderFirstScenePreview(QImage& picture) const {
    for (int i = 0; i < m_slides.count(); ++i) {
        const TKSlide* slide = m_slides.getItem(i);
        // Only the first included, non-blank scene is tried; if its first frame cannot be read,
        // the result is false and later scenes are not looked at.
        if (!slide->included() || slide->isBlank())
            continue;
        QImage frame;
        if (!slide->frames().getFrame(frame, 0) || frame.isNull())
            return false;
        picture = makeFirstScenePreview(frame);
        return !picture.isNull();
    }
    return false;
}

bool TKProject::saveFirstScenePreview(const std::filesystem::path& file) const {
    QImage picture;
    return renderFirstScenePreview(picture) && saveBitmap32AsPng(picture, file.string());
}

// ---- Personalize -------------------------------------------------------------------------

void TKProject::applyPersonalizeOptions() {
    // Preferences only switch things on; one that is off leaves the project's own setting as it
    // was.
    const TProgramSettings& prefs = m_context.settings();
    if (prefs.personalizePreloader())
        m_settings.preloader = true;
    if (prefs.personalizePlayButton())
        m_settings.showPlayButton = true;
    if (prefs.personalizePlayerBar())
        m_settings.playerBarStyle = "Classic";
    if (prefs.personalizeReplayButton())
        m_settings.showReplayButton = true;
}

void TKProject::addIntroScene() {
    // Makes a second call harmless as long as the first scene is still named "Intro", ignoring
    // blanks around it.
    if (m_slides.count() > 0 && trimmed(m_slides.getItem(0)->name()) == "Intro")
        return;
    TKSlide* slide = insertSlide(newSlide("Intro"), 0);
    // The note and the character of the intro come with their object kinds;
    // without them the scene keeps its first 15 frames.
    const int32_t a = 15;
    if (slide->frames().getLength() < a)
        slide->setLength(a);
    slide->setCurrentFrame(1);
    // The former first scene is now at index 1; it is missing when the project was empty.
    if (TKSlide* second = m_slides.getItem(1))
        second->setTransition("cross fade", 0, 10);
    setModified(true);
}

void TKProject::addEndScene() {
    // The same guard as for the intro, but on the last scene's name.
    if (m_slides.count() > 0 && trimmed(m_slides.getItem(m_slides.count() - 1)->name()) == "End")
        return;
    TKSlide* slide = m_slides.append(newSlide("End"));
    // The end text and the character come with their object kinds.
    const int32_t a = 15;
    if (slide->frames().getLength() < a + 5)
        slide->setLength(a + 5);
    slide->setCurrentFrame(1);
    setModified(true);
}

void TKProject::applyPersonalizeCursors() {
    const TProgramSettings& prefs = m_context.settings();
    QImage hand;
    // If the picture cannot be loaded, the pointers stay as they are and the other cursor
    // preferences still apply.
    const bool useHand = prefs.personalizeCursorsHand() &&
                         loadBitmapFile(m_context.folders().cursorsFolder + "hand0.png", hand);
    for (int i = 0; i < m_slides.count(); ++i) {
        TKSlide& slide = *m_slides.getItem(i);
        TKCursors& cursors = slide.cursors();
        // The hand is added only to scenes that have cursor groups; -1 means that the points keep
        // their pointers.
        const int pointer =
            useHand && cursors.groupCount() > 0 ? cursors.findOrAddPointer(hand, 0, 0) : -1;
        for (int g = 0; g < cursors.groupCount(); ++g) {
            TKCursorGroup& group = *cursors.getGroup(g);
            for (int p = 0; p < group.pointCount(); ++p) {
                TKPoint& point = *group.getPoint(p);
                if (pointer >= 0)
                    point.setPointerIndex(pointer);
                if (prefs.personalizeCursorsDouble())
                    point.setScale(2.0f);
                if (prefs.personalizeCursorsHighlight())
                    point.setHighlight(true);
            }
            if (prefs.personalizeCursorsLinear())
                group.setPathType(kPathStraight);
            if (prefs.personalizeCursorsMute())
                group.setClickMute(true);
        }
        cursors.markChanged();
        slide.setThumbnailDirty(true);
    }
}

void TKProject::applyPersonalizeAutoActions() {
    // The automatic generators come with the scene editor; until then only
    // the thumbnails are brought up to date.
    for (int i = 0; i < m_slides.count(); ++i)
        m_slides.getItem(i)->setThumbnailDirty(true);
}

} // namespace sc
