// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/action_labels.h"

#include "common/frame_store.h"
#include "common/text_utils.h"
#include "flash/label_text.h"
#include "flash/movie.h"
#include "model/click_action.h"
#include "model/object_base.h"
#include "model/object_speech.h"
#include "model/slide.h"
#include "model/timeline_marks.h"

#include <algorithm>

namespace sc {

namespace {

// Frames of a transition stored with duration 0.
constexpr int32_t kDefaultTransitionFrames = 30;

// Tabs and line breaks are dropped before anything is judged, so one inside a scheme cannot hide
// it: "java", a tab and "script:" come out as "javascript:".
std::string cleanAddress(std::string_view address) {
    std::string s;
    for (char c : address)
        if (c != '\t' && c != '\n' && c != '\r')
            s += c;
    size_t a = 0, b = s.size();
    // The cast matters where char is signed: bytes from 128 up would be negative there and be
    // trimmed as blanks, cutting into UTF-8 letters.
    while (a < b && uint8_t(s[a]) <= 32)
        ++a;
    while (b > a && uint8_t(s[b - 1]) <= 32)
        --b;
    return s.substr(a, b - a);
}

bool isNumber(const std::string& text) {
    // A text that does not parse gives back the fallback, so the two calls differ (0 and 1); a
    // number gives the same value twice.
    return parseStoredInt(text, 0) == parseStoredInt(text, 1);
}

} // namespace

int32_t sceneTransitionFrames(const TKSlide& slide) {
    if (slide.transition() == "(none)")
        return 0;
    // A negative duration takes the default too, not only 0.
    return slide.transitionDuration() > 0 ? slide.transitionDuration() : kDefaultTransitionFrames;
}

bool isSafeMovieAddress(std::string_view address) {
    const std::string u = cleanAddress(address);
    if (u.empty())
        return true; // opens nothing
    // Control characters still inside after the cleaning make the address unacceptable, whatever
    // its scheme.
    for (char c : u)
        if (uint8_t(c) < 32 || c == 127)
            return false;
    const size_t colon = u.find(':');
    if (colon == std::string::npos)
        return true;
    const size_t stop = u.find_first_of("/?#");
    if (stop != std::string::npos && stop < colon)
        return true; // the colon is past the path: relative
    const std::string scheme = lowerAscii(std::string_view(u).substr(0, colon));
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

std::string labelAddress(const std::string& address, TKMovie& movie) {
    if (!isSafeMovieAddress(address)) {
        movie.reportError("The address \"" + address +
                          "\" is neither a web, mail nor relative address; the action "
                          "opens nothing.");
        return std::string();
    }
    // The label carries the address as it was given; the cleaned copy serves the check alone.
    return encodeLabelText(address);
}

TKSceneTarget goToSceneTarget(const std::vector<TKSlide*>& scenes, int sceneNumber, int32_t markId,
                              bool endByCalcLength) {
    TKSceneTarget t;
    TKSlide* target = nullptr;
    // The first scene with the number wins. Null entries are skipped but still count towards the
    // index, which is the position in the list and not the scene number.
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i] && scenes[i]->number() == sceneNumber) {
            target = scenes[i];
            t.index = int(i);
            break;
        }
    if (!target)
        return t;
    // Lengths and mark frames leave out the transition, while the sprite plays it first, so both
    // are shifted by its frames.
    const int32_t lead = sceneTransitionFrames(*target);
    if (markId == TKClickAction::kSceneStartMark) {
        // The start is the first frame of the transition itself, so no lead is added.
        t.frame = 1;
    } else if (markId == TKClickAction::kSceneEndMark) {
        // A scene 90 frames long with a 30 frame transition ends at frame 120.
        t.frame = (endByCalcLength ? target->calcLength() : target->frames().getLength()) + lead;
    } else {
        t.frame = 0;
        const TKTimelineMarks& marks = target->marks();
        for (int i = 0; i < marks.getCount(); ++i)
            if (marks.getMark(i)->id() == markId) {
                // A mark at frame 12 behind a 30 frame transition is reached at frame 42.
                t.frame = marks.getMark(i)->getFrame() + lead;
                break;
            }
    }
    return t;
}

bool objectNeedsSpeechPause(const TKBase& object, int32_t frame) {
    if (object.kind() != kKindBalloon && object.kind() != kKindNote && object.kind() != kKindText)
        return false;
    // The kind alone does not prove the type; when the cast gives null the answer is false.
    const auto* speech = dynamic_cast<const TKSpeechObject*>(&object);
    return speech && speech->hasSpeech() && speech->speechOutlastsPause() &&
           !speech->pauseEnabled() && speech->getPauseFrame() == frame;
}

// ---- Click-action labels --------------------------------------------------------

TKActionLabelFields actionLabelFields(const TKActionLabelInput& in, TKMovie& movie) {
    TKActionLabelFields f;
    switch (in.code) {
    case TKClickAction::kContinue:
        f.p1 = in.continueFrame;
        break;
    case TKClickAction::kGoToScene:
        f.p1 = std::to_string(in.scene.index);
        f.p2 = std::to_string(in.scene.frame);
        break;
    case TKClickAction::kGoToMovie:
        f.p1 = labelAddress(in.text, movie);
        break;
    case TKClickAction::kGoToUrl:
        f.p1 = labelAddress(in.text, movie);
        f.p2 = urlWindowName(in.urlWindow);
        break;
    case TKClickAction::kSendEmail:
    case TKClickAction::kJavaScript:
        f.p1 = encodeLabelText(in.text);
        break;
    case TKClickAction::kRunExe:
        f.p1 = encodeLabelText(in.text);
        f.p2 = encodeLabelText(in.exeArgument);
        break;
    // Other codes leave both fields empty, yet actionBlock still writes their separators, so the
    // block keeps its shape.
    default:
        break;
    }
    return f;
}

std::string actionBlock(std::string_view tag, uint8_t code, const TKActionLabelFields& f) {
    // For example "ma", code 3 and the fields "2" and "42" give "ma|3$p$2$p$42$sc$". The code is
    // written as digits, not as a character.
    return std::string(tag) + "|" + std::to_string(code) + "$p$" + f.p1 + "$p$" + f.p2 + "$sc$";
}

TKActionLabelFields objectActionFields(const TKClickAction& action,
                                       const std::string& continueFrame,
                                       const std::vector<TKSlide*>& scenes, TKMovie& movie) {
    TKActionLabelInput in{action.code, action.text};
    if (action.code == TKClickAction::kRunExe) {
        // Only a program beside the movie is started: any folder is dropped.
        const size_t slash = action.text.find_last_of("/\\");
        // The last separator of either kind counts: "tools\run/a.exe" becomes "a.exe". A text
        // without one is used whole.
        if (slash != std::string::npos)
            in.text = action.text.substr(slash + 1);
    }
    in.continueFrame = continueFrame;
    in.urlWindow = action.option;
    in.exeArgument = std::to_string(action.option);
    // For this action the text holds the mark's id, and a text that is not a number means the
    // scene's start. The scene's end is measured by its frame store.
    if (action.code == TKClickAction::kGoToScene)
        in.scene =
            goToSceneTarget(scenes, action.sceneNumber,
                            parseStoredInt(action.text, TKClickAction::kSceneStartMark), false);
    return actionLabelFields(in, movie);
}

std::string endActionBlock(const TKClickAction& action, const std::vector<TKSlide*>& scenes,
                           TKMovie& movie) {
    // The comparison relies on the order of the codes: those above kJavaScript give no block at
    // all.
    if (action.code == TKClickAction::kNone || action.code == TKClickAction::kSendEmail ||
        action.code > TKClickAction::kJavaScript)
        return std::string();
    TKActionLabelInput in{action.code, action.text};
    in.urlWindow = action.option;
    // The value has two uses: the second field of Run EXE here, and the id of the mark to land on
    // for Go To Scene below.
    in.exeArgument = std::to_string(action.value);
    if (action.code == TKClickAction::kGoToScene)
        in.scene = goToSceneTarget(scenes, action.sceneNumber, action.value, true);
    return actionBlock("ea", action.code, actionLabelFields(in, movie));
}

std::string markActionBlock(TKTimelineMark& mark, int sceneNumber,
                            const std::vector<TKSlide*>& scenes, TKMovie& movie) {
    TKActionLabelInput in{mark.action(), mark.param1()};
    in.exeArgument = mark.param2();
    switch (mark.action()) {
    case TKTimelineMark::kGoToScene: {
        // These are copies, so that the repaired texts can be compared with what the mark holds.
        std::string number = mark.param1();
        std::string markId = mark.param2();
        if (!isNumber(number))
            number = std::to_string(sceneNumber);
        if (!isNumber(markId))
            markId = std::to_string(TKClickAction::kSceneStartMark);
        // Building the block can thus change the mark, but one whose texts are both numbers is
        // left untouched. With sceneNumber 4, a scene text "abc" is stored as "4".
        if (number != mark.param1() || markId != mark.param2())
            mark.setParams(number, markId);
        in.scene =
            goToSceneTarget(scenes, parseStoredInt(number, 0), parseStoredInt(markId, 0), false);
        break;
    }
    case TKTimelineMark::kGoToUrl:
        // Clamping comes before the narrowing cast: 300 becomes 255, where the cast alone would
        // wrap it to 44.
        in.urlWindow = uint8_t(std::clamp(parseStoredInt(mark.param2(), 0), 0, 255));
        break;
    default:
        break;
    }
    return actionBlock("ma", mark.action(), actionLabelFields(in, movie));
}

} // namespace sc
