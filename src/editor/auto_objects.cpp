// SPDX-License-Identifier: GPL-3.0-or-later
// Objects made from a scene's recorded clicks.
#include "editor/auto_objects.h"

#include "common/frame_store.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/text_utils.h"
#include "model/auto_object_steps.h"
#include "model/cursor_path.h"
#include "model/project.h"
#include "model/slide.h"
#include "objects/balloon.h"
#include "objects/click_zone.h"
#include "objects/note.h"
#include "objects/shape.h"
#include "objects/spoken_text.h"
#include "objects/text_object.h"
#include "recording/text_templates.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace sc {

namespace {

// Turns the recorded clicks of a scene into balloons, text boxes, highlights and click zones with
// feedback, makes objects from template texts, and removes objects by kind. The three scene
// generators leave an edited event, walk the cursor groups, skip those without a recorded click
// and look for a matching object alive at that frame, so that a second run does not double it.
// Objects are made through a borrowed playhead, then get text, timing and size before their final
// place, since placement reads the size. Bold markers travel inside the plain text until they
// become RTF or are stripped.
constexpr const char* kBoldBegin = "<%RTF BOLD BEGIN%>";
constexpr const char* kBoldEnd = "<%RTF BOLD END%>";
constexpr const char* kFont = "Verdana";

// Tool codes of the project's object creation.
constexpr int kBalloonTool = 0, kNoteTool = 1, kTextTool = 2, kClickZoneTool = 10,
              kAnimationTool = 11;

// Custom transition directions (the order of the transition page).
constexpr uint8_t kLeft = 1, kRight = 2;
// Scale modes: IN 2 grows from nothing, OUT 1 shrinks to nothing.
constexpr uint8_t kScaleUp = 2, kScaleDown = 1;

// A control smaller or larger than this (in square pixels) is no target.
constexpr int64_t kMinArea = 99, kMaxArea = 640000;
// Shared by the pause inserted into the scene, the click zone and its instruction box, which have
// to cover the same stretch of frames.
constexpr int32_t kZoneFrames = 30;
// Also the mark by which an existing hand is recognised, so a hand of another size would not count
// as a duplicate.
constexpr int32_t kHandWidth = 65, kHandHeight = 37;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. `from` must not be empty: it would match at each step and the
    // loop would not end.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// A name from another program never carries our own markers.
std::string withoutMarkers(std::string name) {
    // A marker inside a control's name would otherwise open or close a bold group in the finished
    // RTF.
    replaceAll(name, kBoldBegin, "");
    replaceAll(name, kBoldEnd, "");
    return name;
}

// Text spoken as it stands: "<" and "&" never start speech markup.
std::string escapedForSpeech(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Each input character is looked at once, so the "&" of an entity just written is not escaped
    // a second time.
    for (char ch : text) {
        if (ch == '<')
            out += "&lt;";
        else if (ch == '>')
            out += "&gt;";
        else if (ch == '&')
            out += "&amp;";
        else
            out += ch;
    }
    return out;
}

std::string plainOf(const std::string& rtf) {
    // Used as the key for duplicate checks: two texts with different formatting but the same words
    // compare equal.
    return trimBlanks(getRTFPlainText(rtf));
}

TKProject* projectOf(TKSlide& slide) {
    // Null when the scene's owner is not a project; createAt then makes nothing.
    return dynamic_cast<TKProject*>(&slide.owner());
}

bool aliveAt(const TKBase& o, int32_t t) {
    // Objects that belong to an event do not count, as their frames are not the scene's. Both end
    // frames are inclusive.
    return !o.eventOwner() && o.startFrame() <= t && t <= o.endFrame();
}

// A scene object alive at t for which `same` holds.
template <class Same> bool anyAlive(TKSlide& slide, int32_t t, Same same) {
    for (int i = 0; i < slide.layers().count(); ++i)
        if (const TKBase* o = slide.layers().getItem(i); aliveAt(*o, t) && same(*o))
            return true;
    return false;
}

bool sameText(const TKBase& o, uint8_t kind, const std::string& plain) {
    const auto* text = dynamic_cast<const TKEditableText*>(&o);
    // The kind is compared in addition to the cast, since the cast alone accepts any editable text
    // object. Extracting the plain text comes last, after the cheap tests.
    return o.kind() == kind && text && plainOf(text->editableText()) == plain;
}

// An object of the tool with start `start` (the scene's playhead moved
// there while it is made, for the project takes the start from it).
TKBase* createAt(TKSlide& slide, int tool, int32_t start, int duration, int x = 0, int y = 0) {
    TKProject* project = projectOf(slide);
    if (!project)
        return nullptr;
    // The playhead is put back even when creation gives null. Callers that pass a duration of -1
    // set the timing afterwards with autoTime.
    const int32_t playhead = slide.currentFrame();
    slide.setCurrentFrame(start);
    TKBase* object = project->createObject(tool, x, y, &slide, duration);
    slide.setCurrentFrame(playhead);
    return object;
}

// Filled by position in the calls below, so the field order matters: {true, 0, false, true,
// kScaleUp} means fade, no direction, no blur, accelerate, grow.
struct Custom {
    bool fade = false;
    uint8_t direction = 0;
    bool blur = false;
    bool accelerate = false;
    uint8_t scale = 0;
};

// The kind is set first and its parameters after it. Each field of Custom is written and the two
// remaining flags are cleared, so nothing from an earlier setting shows through.
void setCustom(TKBase& o, int side, const Custom& c) {
    o.setTransition(side, kTransitionCustom, 0, 10);
    TKTransition& t = o.transition(side);
    t.fade = c.fade;
    t.direction = c.direction;
    t.blur = c.blur;
    t.accelerate = c.accelerate;
    t.scaleMode = c.scale;
    t.faster = false;
    t.spin = false;
}

// Raises the three colour channels and keeps alpha. The cap at 255 stops a channel from carrying
// into its neighbour: 0xFF7F0000 with 70 gives 0xFFC54646.
uint32_t lighten(uint32_t argb, int n) {
    const auto part = [&](int shift) {
        return uint32_t(std::min(int((argb >> shift) & 0xFF) + n, 255)) << shift;
    };
    return (argb & 0xFF000000u) | part(16) | part(8) | part(0);
}

// These colours are ARGB, unlike the TColor values of the balloon, which hold blue in the higher
// byte and red in the lowest.
void setBox(TKText& text, uint32_t border, int32_t borderSize, uint32_t fill1, uint32_t fill2,
            int32_t opacity, bool gradient, bool shadow) {
    text.setBorderColor(border);
    text.setBorderSize(borderSize);
    text.setFillColor1(fill1);
    text.setFillColor2(fill2);
    text.setOpacity(opacity);
    text.setGradient(gradient);
    text.setDropShadow(shadow);
}

// The clicked control's rectangle in object coordinates at frame t,
// inflated by 3 pixels; false when it is empty, too small or too large.
bool targetRect(const TKSlide& slide, const TKCursorGroup& motion, int32_t t, TFloatRect& out) {
    PixelRect r = motion.elementRect();
    if (r.width() <= 0 || r.height() <= 0)
        return false;
    // The area is judged after mapping to the scene, so a zoomed view changes which controls
    // qualify. The product is taken in 64 bits to avoid overflow.
    slide.viewToSceneRect(t, r);
    const int64_t area = int64_t(r.width()) * r.height();
    // A 9 x 11 control (99) is refused and a 10 x 10 one (100) passes, as does 800 x 800 (640000).
    // The 3-pixel margin is added afterwards and does not count.
    if (area <= kMinArea || area > kMaxArea)
        return false;
    out = {float(r.left - 3), float(r.top - 3), float(r.right + 3), float(r.bottom + 3)};
    return true;
}

void scenePointAt(const TKSlide& slide, const TKCursorGroup& motion, int32_t t, int32_t& x,
                  int32_t& y) {
    // Needs a group with points, which isRecordedClick has checked for its callers. The position
    // is that of the last point, whatever frame t asks for; t selects the view used for the
    // mapping.
    x = motion.lastPoint()->x();
    y = motion.lastPoint()->y();
    slide.viewToScenePoint(t, x, y);
}

// Speaks the object's text with the control's name escaped for speech.
template <class Spoken>
void speak(Spoken& object, const std::string& speechText, const TTSEnvironment& env) {
    object.resetSpeechFrames();
    // The speech is built from its own text, so the escapes meant for the speech markup do not
    // appear in the text on screen.
    speakObjectText(object, buildRTFFromText(speechText, kFont, 10, 0, kRtfAlignCenter, clBlack),
                    env);
}

// ---- Auto-Text ---------------------------------------------------------------------------

TKBase* addTextBalloon(TKSlide& slide, const TKAutoSources& src, int32_t t, int32_t X, int32_t Y,
                       const std::string& text, const std::string& speechText) {
    const TProgramSettings& s = *src.settings;
    const std::string rtf = templateRtf(text, kFont, 13, kWhite);
    // The duplicate check comes before creation, so there is no half-made object to take back.
    const std::string plain = plainOf(rtf);
    if (anyAlive(slide, t, [&](const TKBase& o) { return sameText(o, kKindBalloon, plain); }))
        return nullptr;
    auto* balloon = dynamic_cast<TKBalloon*>(createAt(slide, kBalloonTool, t, -1));
    if (!balloon)
        return nullptr;
    balloon->setAttached(true);
    balloon->setStyle(kBalloonCustomStyle);
    balloon->setCustomBodyColor(TColor(0x666666));
    balloon->setCustomBorderColor(TColor(0x0066FF)); // RGB 255, 102, 0
    balloon->setCustomBorderWidth(4);
    balloon->setCustomRoundedCorners(false);
    balloon->setCustomBevel(false);
    balloon->setCustomShadow(true);
    balloon->setText(rtf);
    setCustom(*balloon, kTransitionIn, {true, 0, false, true, kScaleUp});
    setCustom(*balloon, kTransitionOut, {true, kLeft, true, true, 0});
    // Runs once the text is in place; the size read below for the placement depends on that text
    // too.
    balloon->autoTime();

    const int W = slide.movieWidth(), H = slide.movieHeight();
    const int bw = balloon->minWidth(), bh = balloon->minHeight();
    // Coordinates are centred, so the movie's edges lie at plus and minus half its size. The sides
    // are tried in the order right above, right below, left above, left below. In a 640 x 480
    // movie a 200 x 100 balloon for a click at (0, 0) gets 23; at (200, 0) it would pass the right
    // edge and gets 337. If no side fits, 157 remains.
    int angle = 157;
    if (X + bw <= W / 2 && Y - bh >= -H / 2)
        angle = 23;
    else if (X + bw <= W / 2 && Y + bh <= H / 2)
        angle = 157;
    else if (X - bw >= -W / 2 && Y - bh >= -H / 2)
        angle = 337;
    else if (X - bw >= -W / 2 && Y + bh <= H / 2)
        angle = 203;
    balloon->setTailAngle(angle);
    const float w = balloon->bounds().width(), h = balloon->bounds().height();
    TFloatRect r;
    // The corner with the tail is put next to the click. For angle 23, a click at (0, 0) and a
    // size of 200 x 100, the box runs from (-33, -98) to (167, 2).
    switch (angle) {
    case 23: // bottom-left corner
        r = {float(X - 33), float(Y + 2) - h, float(X - 33) + w, float(Y + 2)};
        break;
    case 203: // top-right corner
        r = {float(X + 33) - w, float(Y - 2), float(X + 33), float(Y - 2) + h};
        break;
    case 337: // bottom-right corner
        r = {float(X + 33) - w, float(Y + 2) - h, float(X + 33), float(Y + 2)};
        break;
    default: // top-left corner
        r = {float(X - 33), float(Y - 2), float(X - 33) + w, float(Y - 2) + h};
        break;
    }
    balloon->setBounds(r);
    balloon->autoSize(true);
    balloon->setClickToContinue(s.autoTextClickToContinue());
    if (s.autoTextSpeech())
        speak(*balloon, speechText, src.speech);
    return balloon;
}

TKBase* addTextBox(TKSlide& slide, const TKAutoSources& src, int32_t t, int32_t X, int32_t Y,
                   const std::string& text, const std::string& speechText) {
    const TProgramSettings& s = *src.settings;
    // 1 is a box beside the click, 2 and 3 are tilted boxes at the left and right edge, 5 is a
    // band along the top, and other values give a band along the bottom.
    const int position = s.autoTextPosition();
    const std::string rtf = templateRtf(text, kFont, position <= 3 ? 13 : 14, kWhite);
    const std::string plain = plainOf(rtf);
    if (anyAlive(slide, t, [&](const TKBase& o) { return sameText(o, kKindText, plain); }))
        return nullptr;
    auto* box = dynamic_cast<TKText*>(createAt(slide, kTextTool, t, -1));
    if (!box)
        return nullptr;
    box->setText(rtf);
    setCustom(*box, kTransitionIn, {true, kRight, true, true, 0});
    setCustom(*box, kTransitionOut, {true, kRight, true, true, 0});
    box->autoTime();

    const int W = slide.movieWidth(), H = slide.movieHeight();
    // Boxes not attached to the recording are laid out in movie pixels.
    const auto place = [&](int l, int t0, int r, int b) {
        // Shifts movie pixels to centred coordinates: in a 640 x 480 movie the left box (10, 160,
        // 170, 320) becomes (-310, -80, -150, 80).
        box->setBounds(TFloatRect{float(l), float(t0), float(r), float(b)}.moved(-float(W / 2),
                                                                                 -float(H / 2)));
    };
    if (position == 1) {
        box->setAttached(true);
        setBox(*box, 0xFFFFFFFFu, 1, 0xFF00007Fu, lighten(0xFF00007Fu, 70), 200, true, true);
        box->setVerticalAlign(1);
        // A starting size for autoSize; the real width and height are read back after it and used
        // for the placement.
        box->setBounds({0, 0, 260, 20});
        box->autoSize(false);
        const float bw = box->bounds().width(), bh = box->bounds().height();
        int VW = 0, VH = 0;
        slide.getSceneSize(VW, VH);
        float x = float(X), y = float(Y);
        // Keeps the box inside the right edge of the scene. With a scene width of 800, a box width
        // of 260 and x = 300, the sum 564 exceeds 400 and x becomes 400 - 260 - 4 = 136.
        if (x + bw + 4 > VW / 2.0f)
            x = float(std::nearbyint(VW / 2.0 - bw) - 4);
        // The 34 covers the 30-pixel drop added below plus a margin of 4. When the box would pass
        // the lower edge, its bottom ends 50 pixels above that edge: -80 here, +30 there.
        if (y + bh + 34 > VH / 2.0f)
            y = float(std::nearbyint(VH / 2.0 - bh) - 80);
        box->setBounds({x, y + 30, x + bw, y + 30 + bh});
    } else if (position == 2 || position == 3) {
        box->setAttached(false);
        setBox(*box, 0xFFFFFFFFu, 1, lighten(0xFF7F0000u, 70), 0xFF7F0000u, 200, true, true);
        box->setVerticalAlign(0);
        const bool left = position == 2;
        box->setRotationY(left ? -40 : 40);
        // Replaces the direction that setCustom gave both sides above. The two boxes mirror each
        // other, each with opposite directions for entry and exit.
        box->transition(kTransitionIn).direction = left ? kLeft : kRight;
        box->transition(kTransitionOut).direction = left ? kRight : kLeft;
        if (left)
            place(10, H / 2 - 80, 170, H / 2 + 80);
        else
            place(W - 170, H / 2 - 80, W - 10, H / 2 + 80);
    } else {
        box->setAttached(false);
        setBox(*box, 0xFFFFFFFFu, 0, 0xFF000000u, 0xFF000000u, 160, false, false);
        // The band overrides parts of the transitions set above: no direction on either side and
        // blur on the way out alone. Fade and acceleration stay.
        box->transition(kTransitionIn).blur = false;
        box->transition(kTransitionOut).blur = true;
        box->transition(kTransitionIn).direction = 0;
        box->transition(kTransitionOut).direction = 0;
        box->setVerticalAlign(1);
        if (position == 5)
            place(0, 0, W, 80);
        else
            place(0, H - 80, W, H);
    }
    if (s.autoTextSpeech())
        speak(*box, speechText, src.speech);
    return box;
}

// ---- Auto-Interact boxes -----------------------------------------------------------------

enum BoxType { kInstruction = 0, kSuccess = 1, kFailure = 2, kRollOver = 3 };

// Makes one instruction or feedback box centred on (cx, cy), which are scene coordinates when it
// is attached and movie pixels otherwise. A negative length leaves the end to autoTime. With an
// owner, the box becomes a child of that object's event.
TKText* addInteractBox(TKSlide& slide, const TKAutoSources& src, BoxType type,
                       const std::string& text, const std::string& speechText, int32_t start,
                       int32_t length, bool attached, int width, float cx, float cy,
                       bool checkDuplicate, TKBase* owner) {
    const std::string rtf = templateRtf(text, kFont, 8, type == kRollOver ? kBlack : kWhite);
    // Feedback boxes skip this check, because each click zone carries its own copy of the same
    // message.
    if (checkDuplicate) {
        const std::string plain = plainOf(rtf);
        if (anyAlive(slide, start, [&](const TKBase& o) { return sameText(o, kKindText, plain); }))
            return nullptr;
    }
    auto* box = dynamic_cast<TKText*>(createAt(slide, kTextTool, start, length < 0 ? -1 : length));
    if (!box)
        return nullptr;
    // The box type's number doubles as the event number, so success, failure and roll-over go to
    // events 1, 2 and 3.
    if (owner)
        owner->addEventObject(box, int(type));
    // Moves the box to the requested start, wherever creation or the event put it; the length is
    // kept.
    box->offsetFrames(start - box->startFrame());
    box->setAttached(attached);
    box->setText(rtf);
    const bool scaled = type == kSuccess || type == kFailure;
    setCustom(*box, kTransitionIn,
              {true, uint8_t(type == kInstruction ? kRight : 0), false, false,
               uint8_t(scaled ? kScaleUp : 0)});
    setCustom(*box, kTransitionOut,
              {true, uint8_t(type == kInstruction ? kRight : 0), false, false,
               uint8_t(scaled ? kScaleDown : 0)});
    // Indexed by BoxType: instruction, success, failure, roll-over. A new type needs an entry
    // here.
    static constexpr uint32_t colours[] = {0xFF00007Fu, 0xFF007F00u, 0xFFFF0000u, 0xFFFFFF00u};
    const uint32_t c = colours[type];
    // The first fill is a pale form of the second: for 0xFF00007F, adding 180 gives 0xFFB4B4FF,
    // with blue capped at 255.
    setBox(*box, 0xFFFFFFFFu, 1, lighten(c, 180), c, 240, true, true);
    box->setVerticalAlign(0);
    box->autoTime();
    // The wanted width is set first, autoSize then runs, and the resulting height is read back to
    // centre the box.
    box->setBounds({0, 0, float(width), box->bounds().height()});
    box->autoSize(false);
    const float h = box->bounds().height();
    // With cx = 320 and a width of 280 the box spans 180 to 460; in a movie 640 wide the shift
    // below turns that into -140 to 140.
    TFloatRect r{cx - width / 2.0f, cy - h / 2.0f, cx + width / 2.0f, cy + h / 2.0f};
    if (!attached)
        r = r.moved(-float(slide.movieWidth() / 2), -float(slide.movieHeight() / 2));
    box->setBounds(r);
    if (src.settings->autoInteractSpeech())
        speak(*box, speechText, src.speech);
    // Set last, because autoTime and the speech step can leave another end frame. A box that
    // starts at 100 with length 30 ends at 130.
    if (length >= 0)
        box->setEndFrame(box->startFrame() + length);
    return box;
}

// Moves the object to where makeSpaceForObject leaves room for it.
void placeWithSpace(TKSlide& slide, TKCursorGroup& motion, bool makeSpace, TKBase& object) {
    int32_t start = object.startFrame(), end = object.endFrame();
    // `start` and `end` go in as the object's present span and are read back as the span to use.
    makeSpaceForObject(slide, motion, makeSpace, start, end);
    object.offsetFrames(start - object.startFrame());
    // The end is set after the move, since moving the object shifts its end as well.
    object.setEndFrame(end);
}

bool isRecordedClick(const TKCursorGroup* g) {
    // Takes null. The test for a first point is what lets the generators use firstPoint and
    // lastPoint without checking them again.
    return g && g->firstPoint() && g->clickKind() != kClickNone;
}

// The generators work on the scene's own timeline: new objects never land
// in an event that the editor happens to show.
void leaveEditedEvent(TKSlide& slide) {
    if (slide.isEditingEvent()) {
        slide.setEventOwner(nullptr);
        slide.setEventKind(0);
    }
}

bool hasTemplate(const TKAutoSources& src, const TKCursorGroup& g) {
    // Roles count from 1 and template groups from 0, hence the -1. A control without a recorded
    // name gets no text.
    return src.templates && !g.elementName().empty() &&
           src.templates->getItemCount(g.elementRole() - 1) > 0;
}

} // namespace

// ---- Texts -------------------------------------------------------------------------------

std::string recordedActionText(const TTextTemplate& templates, const TKCursorGroup& motion,
                               bool forSpeech) {
    const std::string name = withoutMarkers(motion.elementName());
    std::string text;
    if (forSpeech) {
        templates.formatText(motion.elementRole() - 1, "Default", text, escapedForSpeech(name));
        // The template itself may contain bold markers, so they are removed after formatting as
        // well and are not read aloud.
        replaceAll(text, kBoldBegin, "");
        replaceAll(text, kBoldEnd, "");
    } else {
        // The name goes in between the markers, which makes the control's name bold once
        // templateRtf has run.
        templates.formatText(motion.elementRole() - 1, "Default", text,
                             std::string(kBoldBegin) + name + kBoldEnd);
    }
    return text;
}

std::string withoutTemplateMarkers(std::string text) {
    return withoutMarkers(std::move(text));
}

std::string templateRtf(const std::string& text, const std::string& fontName, int size,
                        uint32_t colour) {
    std::string rtf = buildRTFFromText(text, fontName, size, 0, kRtfAlignCenter, TColor(colour));
    // The markers are exchanged after the RTF is built; braces and backslashes put into the plain
    // text earlier would be escaped as ordinary characters. This relies on the builder passing the
    // markers through unchanged.
    replaceAll(rtf, kBoldBegin, "{\\b ");
    replaceAll(rtf, kBoldEnd, "}");
    return rtf;
}

// ---- Generators --------------------------------------------------------------------------

bool autoTextScene(TKSlide& slide, const TKAutoSources& src) {
    if (slide.isBlank() || !src.settings)
        return false;
    leaveEditedEvent(slide);
    const TProgramSettings& s = *src.settings;
    bool added = false;
    TKCursors& cursors = slide.cursors();
    for (int g = 0; g < cursors.groupCount(); ++g) {
        TKCursorGroup* motion = cursors.getGroup(g);
        if (!isRecordedClick(motion) || !hasTemplate(src, *motion))
            continue;
        // The last point marks the click itself. The interact generator takes the first point
        // instead, so that its pause comes before the motion.
        const int32_t t = motion->lastPoint()->getFrame();
        int32_t X = 0, Y = 0;
        scenePointAt(slide, *motion, t, X, Y);
        const std::string text = recordedActionText(*src.templates, *motion);
        const std::string speech = recordedActionText(*src.templates, *motion, true);
        TKBase* object = s.autoTextKind() == 2 ? addTextBox(slide, src, t, X, Y, text, speech)
                                               : addTextBalloon(slide, src, t, X, Y, text, speech);
        // Null means either that the same text is already shown at this frame or that the object
        // could not be made; the walk goes on with the next click.
        if (!object)
            continue;
        placeWithSpace(slide, *motion, s.autoMakeSpace(), *object);
        added = true;
    }
    return added;
}

bool autoHighlightScene(TKSlide& slide, const TKAutoSources& src) {
    if (slide.isBlank() || !src.settings)
        return false;
    leaveEditedEvent(slide);
    const TProgramSettings& s = *src.settings;
    // Seconds at 30 frames each, limited to 1 to 10: a setting of 3 gives 90 frames, 0 gives 30
    // and 25 gives 300.
    const int32_t length = std::clamp(s.autoHighlightDuration(), 1, 10) * 30;
    bool added = false;
    TKCursors& cursors = slide.cursors();
    for (int g = 0; g < cursors.groupCount(); ++g) {
        TKCursorGroup* motion = cursors.getGroup(g);
        if (!isRecordedClick(motion))
            continue;
        const int32_t t = motion->lastPoint()->getFrame();
        TKBase* object = nullptr;
        if (s.autoHighlightKind() == 2) {
            int32_t x = 0, y = 0;
            scenePointAt(slide, *motion, t, x, y);
            // Any hand alive at this frame counts as a duplicate, wherever it stands.
            if (anyAlive(slide, t, [](const TKBase& o) {
                    return o.kind() == kKindAnimation && o.bounds().width() == kHandWidth &&
                           o.bounds().height() == kHandHeight;
                }))
                continue;
            // The hand is an animation object; without that kind there is none.
            object = createAt(slide, kAnimationTool, t, length);
            if (!object)
                continue;
            object->setAttached(true);
            setCustom(*object, kTransitionIn, {true, kRight, true, true, 0});
            setCustom(*object, kTransitionOut, {true, kLeft, true, true, 0});
            const float w = object->bounds().width(), h = object->bounds().height();
            object->setBounds({float(x + 16), float(y - 16), float(x + 16) + w, float(y - 16) + h});
        } else {
            TFloatRect r;
            if (!targetRect(slide, *motion, t, r))
                continue;
            // Exact comparison of the floats works, because the same click mapped at the same
            // frame gives the same whole-number rectangle again.
            if (anyAlive(slide, t, [&](const TKBase& o) {
                    return o.kind() == kKindShape && o.bounds() == r;
                }))
                continue;
            auto* shape = dynamic_cast<TKShape*>(createAt(slide, kRectangleTool, t, length));
            if (!shape)
                continue;
            shape->setAttached(true);
            shape->setShapeType(kShapeRectangle);
            shape->setBorderColor(0xFFFF0000u);
            shape->setFillColor(0xFFC0C0C0u);
            shape->setLineSize(2);
            shape->setOpacity(20);
            shape->setFillOuterArea(false);
            shape->setBounds(r);
            object = shape;
        }
        sendBehindAttachedObjects(slide, *object);
        placeWithSpace(slide, *motion, s.autoMakeSpace(), *object);
        added = true;
    }
    return added;
}

bool autoInteractScene(TKSlide& slide, const TKAutoSources& src) {
    if (slide.isBlank() || !src.settings)
        return false;
    leaveEditedEvent(slide);
    const TProgramSettings& s = *src.settings;
    const int W = slide.movieWidth(), H = slide.movieHeight();
    bool added = false;
    TKCursors& cursors = slide.cursors();
    for (int g = 0; g < cursors.groupCount(); ++g) {
        TKCursorGroup* motion = cursors.getGroup(g);
        if (!isRecordedClick(motion))
            continue;
        // Both stay empty when the control has no template. The zone is made all the same, and its
        // instruction falls back to the text from the settings.
        std::string text, speech;
        if (hasTemplate(src, *motion)) {
            text = recordedActionText(*src.templates, *motion);
            speech = recordedActionText(*src.templates, *motion, true);
        }
        const int32_t s0 = motion->firstPoint()->getFrame();
        TFloatRect r;
        // The size and duplicate tests come before the time is inserted, so a click that is
        // skipped for them leaves the timeline as it was.
        if (!targetRect(slide, *motion, s0, r))
            continue;
        if (anyAlive(slide, s0, [&](const TKBase& o) {
                return o.kind() == kKindClickZone && o.bounds() == r;
            }))
            continue;
        // The recorded motion waits 30 frames for the viewer's click.
        if (!slide.insertTime(s0, kZoneFrames, false))
            continue;
        auto* zone = dynamic_cast<TKClickZone*>(createAt(slide, kClickZoneTool, s0, kZoneFrames));
        if (!zone)
            continue;
        zone->setAttached(true);
        zone->setBorderColor(0xFFFF0000u);
        zone->setFillColor(0xFF00FF00u);
        zone->setLineSize(0);
        zone->setOpacity(40);
        zone->setHandCursor(s.autoInteractHandCursor());
        zone->setBounds(r);

        if (s.autoInteractInstruction()) {
            // The recorded speech already has its control name escaped, while the fallback from
            // the settings is plain text and has to be escaped here.
            const bool fallback = text.empty();
            const std::string shown = fallback ? s.autoInteractInstructionText() : text;
            addInteractBox(slide, src, kInstruction, shown,
                           fallback ? escapedForSpeech(shown) : speech, s0, kZoneFrames, false, 280,
                           W / 2.0f, H / 2.0f + 100, true, nullptr);
        }
        const auto feedback = [&](BoxType type, bool on, const std::string& message, bool attached,
                                  float cx, float cy) {
            if (!on)
                return;
            // The event's length is taken from the finished box, after its timing and speech are
            // done, so the event lasts as long as its message.
            if (TKText* box = addInteractBox(slide, src, type, message, escapedForSpeech(message),
                                             1, -1, attached, 220, cx, cy, false, zone))
                zone->setEventLength(box->endFrame(), int(type));
        };
        feedback(kSuccess, s.autoInteractOnSuccess(), s.autoInteractSuccessText(), false, W / 2.0f,
                 H / 2.0f);
        feedback(kFailure, s.autoInteractOnFailure(), s.autoInteractFailureText(), false, W / 2.0f,
                 H / 2.0f);
        if (s.autoInteractOnRollOver()) {
            int32_t x = 0, y = 0;
            scenePointAt(slide, *motion, s0, x, y);
            // This is the one feedback box attached to the recording: its centre is in scene
            // coordinates, 40 pixels left of and 40 below the cursor's point.
            feedback(kRollOver, true, s.autoInteractRollOverText(), true, float(x - 40),
                     float(y + 40));
        }
        // Returns the scene to its own timeline after the feedback boxes, so the objects of the
        // next click do not land in this zone's event.
        slide.setEventOwner(nullptr);
        slide.setEventKind(0);
        sendBehindAttachedObjects(slide, *zone);
        added = true;
    }
    return added;
}

// ---- Removing ----------------------------------------------------------------------------

int removeObjectsOfType(TKSlide& slide, int kind) {
    // Indexed by the caller's kind number. 0 stands for all objects, and 5 and 6 share one entry
    // because both are shapes. Numbers outside the table remove nothing.
    static constexpr uint8_t kinds[] = {
        0,          kKindBalloon, kKindNote, kKindText,   kKindTextAnimation, kKindShape,
        kKindShape, kKindImage,   kKindEdit, kKindButton, kKindClickZone,     kKindAnimation,
        kKindFLV};
    if (kind < 0 || kind >= int(std::size(kinds)))
        return 0;
    // The selection is dropped first, so it cannot refer to an object that is about to be deleted.
    slide.selectObject(nullptr);
    int removed = 0;
    TKLayersCollection& layers = slide.layers();
    for (int i = layers.count() - 1; i >= 0; --i) {
        // One deletion can take several layers with it, so the index may lie past the new end and
        // is pulled back.
        if (i >= layers.count())
            i = layers.count() - 1;
        if (i < 0)
            break;
        TKBase* o = layers.getItem(i);
        // Event children are not removed on their own and not counted; they go with the object
        // that owns them.
        if (o->eventOwner() || (kind != 0 && o->kind() != kinds[kind]))
            continue;
        // Rectangles and ellipses are one kind told apart by their type.
        if (const auto* shape = dynamic_cast<const TKShape*>(o);
            shape && (kind == 5 || kind == 6) &&
            shape->shapeType() != (kind == 6 ? kShapeEllipse : kShapeRectangle))
            continue;
        // Found out before the deletion, because `o` must not be used afterwards. The three events
        // are those of success, failure and roll-over.
        bool hadChildren = false;
        for (int e = 1; e <= 3 && o->hasEvents(); ++e)
            hadChildren = hadChildren || !o->event(e).children.empty();
        o->deleteFromSlide();
        ++removed;
        // Its event children went with it: the walk starts again at the end.
        if (hadChildren)
            i = layers.count();
    }
    slide.setEventOwner(nullptr);
    slide.setEventKind(0);
    // Audio clips are removed just when all objects are asked for, and they do not add to the
    // returned count.
    if (kind == 0) {
        auto& clips = slide.audioItems();
        for (int i = int(clips.size()) - 1; i >= 0; --i) {
            const TKSceneClip& clip = *clips[size_t(i)];
            // The narration and sound of the take stay while they start
            // with the scene.
            const bool recorded = clip.name() == "Voice Over" || clip.name() == "Computer Sound";
            if (recorded && clip.startFrame() <= 1)
                continue;
            // Both paths are copied before the clip is deleted, since `clip` refers to an element
            // that is gone after that. Files that cannot be removed are passed over.
            const std::filesystem::path file = clip.getFileName();
            const std::filesystem::path spectrum = clip.getSpectrumFileName();
            slide.deleteAudioClip(i);
            std::error_code ec;
            std::filesystem::remove(file, ec);
            std::filesystem::remove(spectrum, ec);
        }
    }
    return removed;
}

// ---- Objects of template texts ---------------------------------------------------------

TKBase* createBalloonAt(TKProject& project, TKSlide& slide, int x, int y, int32_t start,
                        const std::string& text) {
    const int32_t playhead = slide.currentFrame();
    slide.setCurrentFrame(start);
    TKBase* object = project.createObject(kBalloonTool, x, y, &slide, -1);
    slide.setCurrentFrame(playhead);
    auto* balloon = dynamic_cast<TKBalloon*>(object);
    // An object of another class, or null, is returned as it came, without text or placement.
    if (!balloon)
        return object;
    const TProgramSettings& s = project.context().settings();
    balloon->setText(
        templateRtf(text, s.defaultFontName(), s.defaultFontSize(), s.defaultFontColour()));
    balloon->setTransition(kTransitionIn, "Fade In", 0, 10);
    balloon->setTransition(kTransitionOut, "Fade Out", 0, 10);
    balloon->autoTime();
    // The point is in scene coordinates (centred); whether the balloon
    // stays inside the movie is judged in movie pixels.
    const int W = project.width(), H = project.height();
    const int w = int(balloon->bounds().width()), h = int(balloon->bounds().height());
    // Scene point (0, 0) in a 640 x 480 movie is passed as (320, 240); the shift below turns the
    // answer back into centred coordinates.
    const TKBalloonPlacement p = placeBalloon(x + W / 2, y + H / 2, w, h, W, H);
    balloon->setTailAngle(p.angle);
    balloon->setBounds(
        TFloatRect{float(p.left), float(p.top), float(p.right), float(p.bottom)}.moved(
            -float(W / 2), -float(H / 2)));
    balloon->autoSize(true);
    return balloon;
}

TKBase* createNoteFromTemplate(TKProject& project, TKSlide& slide, const std::string& text,
                               int32_t start, bool speech, bool clickToContinue,
                               const TTSEnvironment& env) {
    // createAt finds the project through the scene's owner, so the result is null when that owner
    // is no project.
    auto* note = dynamic_cast<TKNote*>(createAt(slide, kNoteTool, start, -1));
    if (!note)
        return nullptr;
    note->setNoteKind(0);
    note->setGlyph("pad glyph top");
    note->setStyle("Soft");
    note->setColor(TColor(0xFFFFFF));
    note->setClickToContinue(clickToContinue);
    note->setText(templateRtf(text, kFont, 14, kBlack));
    note->setTransition(kTransitionIn, kTransitionCustom, 1, 20);
    // The reference is taken after setTransition, and the fields are then written over whatever
    // that call left in them.
    TKTransition& in = note->transition(kTransitionIn);
    in.scaleMode = 2, in.fade = true, in.blur = true, in.direction = 0;
    in.accelerate = in.faster = in.spin = false;
    note->setTransition(kTransitionOut, kTransitionCustom, 0, 10);
    TKTransition& out = note->transition(kTransitionOut);
    out.scaleMode = 1, out.fade = true, out.blur = true, out.direction = 0;
    out.accelerate = out.faster = out.spin = false;
    note->autoTime();
    // At least 300 x 200, centred on the scene's origin: a small note spans (-150, -100) to (150,
    // 100), a longer text keeps its larger size.
    const float w = std::max(note->bounds().width(), 300.0f);
    const float h = std::max(note->bounds().height(), 200.0f);
    note->setBounds({-w / 2, -h / 2, w / 2, h / 2});
    if (speech)
        note->generateSpeech(env);
    (void)project;
    return note;
}

TKBase* createTextFromTemplate(TKProject& project, TKSlide& slide, const std::string& text,
                               int32_t start, bool speech, const TTSEnvironment& env) {
    auto* box = dynamic_cast<TKText*>(createAt(slide, kTextTool, start, -1));
    if (!box)
        return nullptr;
    box->setBorderColor(0xFFFFFFFFu);
    box->setBorderSize(0);
    box->setPadding(6);
    box->setGradient(true);
    box->setFillColor1(0xFF737373u);
    box->setFillColor2(0xFF464646u);
    box->setOpacity(137);
    box->setDropShadow(true);
    box->setText(templateRtf(text, kFont, 14, kWhite));
    // Entry and exit get the same settings, so the box leaves with the direction value it came in
    // with.
    for (int side : {kTransitionIn, kTransitionOut}) {
        box->setTransition(side, kTransitionCustom, 1, 20);
        TKTransition& t = box->transition(side);
        t.direction = 2, t.accelerate = true, t.fade = true, t.blur = true;
        t.faster = t.spin = false, t.scaleMode = 0;
    }
    box->autoTime();
    // Read after the text and timing are set. The minimum is 340 x 200, centred on the origin, and
    // autoSize then runs on these bounds.
    const float w = std::max(box->bounds().width(), 340.0f);
    const float h = std::max(box->bounds().height(), 200.0f);
    box->setBounds({-w / 2, -h / 2, w / 2, h / 2});
    box->autoSize(false);
    if (speech)
        box->generateSpeech(env);
    (void)project;
    return box;
}

} // namespace sc
