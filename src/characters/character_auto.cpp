// SPDX-License-Identifier: GPL-3.0-or-later
// Automatic direction of a scene's character: speech from text, walks next
// to a target, head turns there and back, mimic for a step, and walks into
// and out of the picture.
#include "characters/character_auto.h"

#include "characters/character.h"
#include "common/program_context.h"
#include "common/program_settings.h"
#include "recording/speech_engine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>

namespace sc {

namespace {

int32_t roundEven(double v) {
    return int32_t(std::nearbyint(v));
}

int sign(int32_t v) {
    return (v > 0) - (v < 0);
}

const TProgramSettings& settingsOf(const TKCharacter& c) {
    return c.slide().context().settings();
}

std::string trimmed(const std::string& s) {
    const auto blank = [](unsigned char ch) { return std::isspace(ch) != 0; };
    size_t a = 0, b = s.size();
    while (a < b && blank(uint8_t(s[a])))
        ++a;
    while (b > a && blank(uint8_t(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

void finishAnimation(TKCharacter& c, TKCharacterAnimation& item) {
    item.prepare();
    item.applyNaturalLength();
    c.animationTrack().sort();
    c.animationTrack().updateReturnToIdleItems();
}

// Grows |steps| until the walk covers the distance (or the cap is reached).
int32_t growSteps(TKCharacter& c, uint8_t startFacing, uint8_t endFacing, int32_t steps,
                  const std::string& style, int32_t distance) {
    while (std::abs(steps) < kMaxAutoWalkSteps &&
           measureWalk(c, startFacing, endFacing, steps, style) < distance)
        steps += sign(steps);
    return steps;
}

TKCharacterAnimation* addWalk(TKCharacter& c, int32_t frame, uint8_t startFacing, uint8_t endFacing,
                              int32_t steps, const std::string& style) {
    TKCharacterAnimationLocomotion* walk = c.animationTrack().addLocomotion();
    walk->start = frame;
    walk->facing = startFacing;
    walk->endFacing = endFacing;
    walk->steps = steps;
    walk->style = style;
    finishAnimation(c, *walk);
    return walk;
}

struct MimicRow {
    std::string_view tag, action;
};
// Left column of the role table first, then the right one.
constexpr std::array<MimicRow, 62> kMimicTable = {{
    {"[TITLEBAR]", "select"},     {"[MENUBAR]", "select"},
    {"[SCROLLBAR]", "click"},     {"[GRIP]", "click"},
    {"[SOUND]", "click"},         {"[CURSOR]", "click"},
    {"[CARET]", "click"},         {"[ALERT]", "click"},
    {"[WINDOW]", "click"},        {"[CLIENT]", "click"},
    {"[MENUPOPUP]", "click"},     {"[MENUITEM]", "select item"},
    {"[TOOLTIP]", "select"},      {"[APPLICATION]", "select"},
    {"[DOCUMENT]", "select"},     {"[PANE]", "select"},
    {"[CHART]", "select"},        {"[DIALOG]", "select"},
    {"[BORDER]", "select"},       {"[GROUPING]", "click"},
    {"[SEPARATOR]", "click"},     {"[TOOLBAR]", "select"},
    {"[STATUSBAR]", "select"},    {"[TABLE]", "select"},
    {"[COLUMNHEADER]", "select"}, {"[ROWHEADER]", "select"},
    {"[COLUMN]", "select"},       {"[ROW]", "select"},
    {"[CELL]", "select"},         {"[LINK]", "click"},
    {"[HELPBALLOON]", "select"},  {"[CHARACTER]", "select"},
    {"[LIST]", "select"},         {"[LISTITEM]", "select item"},
    {"[OUTLINE]", "select"},      {"[OUTLINEITEM]", "select"},
    {"[PAGETAB]", "select tab"},  {"[PROPERTYPAGE]", "select"},
    {"[INDICATOR]", "select"},    {"[GRAPHIC]", "click"},
    {"[STATICTEXT]", "click"},    {"[TEXT]", "select"},
    {"[PUSHBUTTON]", "click"},    {"[CHECKBUTTON]", "click"},
    {"[RADIOBUTTON]", "click"},   {"[COMBOBOX]", "select"},
    {"[DROPLIST]", "select"},     {"[PROGRESSBAR]", "select"},
    {"[DIAL]", "select"},         {"[HOTKEYFIELD]", "select"},
    {"[SLIDER]", "drag slider"},  {"[SPINBUTTON]", "click"},
    {"[DIAGRAM]", "select"},      {"[ANIMATION]", "select"},
    {"[EQUATION]", "select"},     {"[BUTTONDROPDOWN]", "select"},
    {"[BUTTONMENU]", "select"},   {"[BUTTONDROPDOWNGRID]", "select"},
    {"[WHITESPACE]", "select"},   {"[PAGETABLIST]", "select"},
    {"[CLOCK]", "select"},        {"[UNKNOWN]", "click"},
}};

} // namespace

// ---- speech ------------------------------------------------------------------------------

namespace {

// Text spoken as it stands, never read as speech markup.
std::string escapedForSpeech(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '<')
            out += "&lt;";
        else if (ch == '&')
            out += "&amp;";
        else
            out += ch;
    }
    return out;
}

} // namespace

Result<TKCharacterAudio*> addCharacterSpeech(TKCharacter& c, int32_t frame, const std::string& text,
                                             const TTSEnvironment& env, bool literal) {
    const std::string spoken = trimmed(text);
    if (spoken.empty())
        return Error{ErrorKind::Missing, "There is no text to speak."};
    TKCharacterAudioList& track = c.speechTrack();
    const std::filesystem::path folder = track.files().workingFolder;
    TVisemeDataArray visemes;
    if (Status spokenOut =
            speakTextToSpeechMp3(folder, "character_auto_script",
                                 literal ? escapedForSpeech(spoken) : spoken, env, visemes, false);
        !spokenOut)
        return spokenOut.error();
    return track.addSpeechClip(folder / "character_auto_script.mp3", std::move(visemes), spoken,
                               frame);
}

// ---- walks -------------------------------------------------------------------------------

int32_t measureWalk(TKCharacter& c, uint8_t startFacing, uint8_t endFacing, int32_t steps,
                    const std::string& style) {
    if (steps == 0)
        return 0;
    TKCharacterAnimationLocomotion walk(c, nullptr);
    walk.start = 0;
    walk.facing = startFacing;
    walk.endFacing = endFacing;
    walk.steps = steps;
    walk.style = style;
    walk.prepare();
    walk.applyNaturalLength();
    return std::abs(roundEven(c.travelToPixels(walk.distance)));
}

std::string chooseWalkStyle(const TKCharacter& c, uint8_t facing, int direction, int32_t distance) {
    const int32_t w = c.getWidth();
    if (facing == 0 && distance <= roundEven(w * 0.5))
        return "lateral stepping";
    if (distance <= w && ((facing == 1 && direction == -1) || (facing == 2 && direction == 1)))
        return "backward";
    return "forward";
}

bool planCharacterWalk(TKCharacter& c, int32_t frame, int32_t t, TKWalkPlan& plan) {
    const int32_t center = c.getCenterXAtFrame(frame), w = c.getWidth(),
                  W = c.slide().owner().movieWidth();
    const int level = std::clamp(settingsOf(c).autoAnimateWalkLevel(), 0, 100);
    const int32_t threshold = roundEven(double(level) * (w - W) / 100.0 + W);
    plan = TKWalkPlan();
    plan.startFacing = c.animationTrack().getFacingAtFrame(frame);
    int32_t distance = 0;
    if (center > t) {
        const int32_t f = center - t;
        plan.endFacing = 2;
        if (f <= w) {
            plan.steps = 1;
            distance = w - f;
            if (center + w / 2 + distance > W) {
                plan.endFacing = 1;
                plan.steps = -1;
                distance = f + w;
            }
        } else if (f >= threshold) {
            plan.steps = -1;
            distance = f - w;
            if (center - w / 2 - distance < 0)
                distance = std::abs(w / 2 - center);
        }
    } else if (center < t) {
        const int32_t g = t - center;
        plan.endFacing = 1;
        if (g <= w) {
            plan.steps = -1;
            distance = w - g;
            if (center - w / 2 - distance < 0) {
                plan.endFacing = 2;
                plan.steps = 1;
                distance = g + w;
            }
        } else if (g >= threshold) {
            plan.steps = 1;
            distance = g - w;
            if (center + w / 2 + distance > W)
                distance = std::abs(W - center - w / 2);
        }
    }
    if (plan.steps != 0) {
        plan.style = chooseWalkStyle(c, plan.startFacing, sign(plan.steps), distance);
        plan.steps =
            growSteps(c, plan.startFacing, plan.endFacing, plan.steps, plan.style, distance);
    }
    return plan.steps != 0;
}

TKCharacterAnimation* addCharacterWalkTo(TKCharacter& c, int32_t frame, int32_t targetX) {
    TKWalkPlan plan;
    if (planCharacterWalk(c, frame, targetX, plan))
        return addWalk(c, frame, plan.startFacing, plan.endFacing, plan.steps, plan.style);
    if (plan.endFacing == plan.startFacing)
        return nullptr;
    TKCharacterAnimationTransition* turn = c.animationTrack().addTransition();
    turn->start = frame;
    turn->facing = plan.startFacing;
    turn->endFacing = plan.endFacing;
    finishAnimation(c, *turn);
    return turn;
}

TKCharacterAnimation* addCharacterWalkIn(TKCharacter& c, int32_t frame, int32_t& x) {
    const int32_t steps0 = x > 0 ? -1 : 1;
    const int32_t b = c.slide().owner().movieWidth() / 2 + c.getWidth() / 2 - std::abs(x);
    const int32_t steps = growSteps(c, 0, 0, steps0, "forward", b);
    x -= measureWalk(c, 0, 0, steps, "forward") * sign(steps);
    return addWalk(c, frame, 0, 0, steps, "forward");
}

TKCharacterAnimation* addCharacterWalkOut(TKCharacter& c, uint8_t startFacing, int32_t frame,
                                          int32_t x) {
    const int32_t steps0 = x > 0 ? 1 : -1;
    const int32_t b = c.slide().owner().movieWidth() / 2 + c.getWidth() / 2 - std::abs(x);
    const int32_t steps = growSteps(c, startFacing, 0, steps0, "forward", b);
    return addWalk(c, frame, startFacing, 0, steps, "forward");
}

// ---- head --------------------------------------------------------------------------------

std::vector<TKCharacterHead::Sample> headTurnSamples(int32_t dx, int32_t dy, bool back, int speed,
                                                     int flexibility) {
    // A speed below 10 would never reach the target.
    speed = std::clamp(speed, 10, 100);
    const int32_t dist = roundEven(std::sqrt(double(dx) * dx + double(dy) * dy));
    const double fromX = back ? dx : 0, fromY = back ? dy : 0;
    const double toX = back ? 0 : dx, toY = back ? 0 : dy;
    const double stepX = (toX - fromX) / 10.0, stepY = (toY - fromY) / 10.0;
    double px = fromX, py = fromY;
    int32_t qx = int32_t(fromX), qy = int32_t(fromY);
    const auto advance = [](double& p, double step, double to) {
        p = std::abs(to - p) > 10.0 ? p + step : to;
    };
    std::vector<TKCharacterHead::Sample> samples;
    while (int(samples.size()) < kMaxHeadTurnSamples) {
        advance(px, stepX, toX);
        advance(py, stepY, toY);
        qx += roundEven((roundEven(px) - qx) * speed / 100.0);
        qy += roundEven((roundEven(py) - qy) * speed / 100.0);
        const float a = dist ? float(qx) * 55.0f / float(dist) : 0.0f;
        const float b = dist ? float(qy) * 35.0f / float(dist) : 0.0f;
        const float flex = float(flexibility) / 100.0f;
        samples.push_back({-b, -a, -b / 2.0f * flex, -a * flex});
        if (std::abs(qx - toX) < 10 && std::abs(qy - toY) < 10)
            break;
    }
    if (back)
        samples.push_back({0.0f, 0.0f, 0.0f, 0.0f});
    return samples;
}

TKCharacterHead* addCharacterHeadTurn(TKCharacter& c, int32_t frame, int32_t targetX, bool back,
                                      int32_t targetY) {
    const TProgramSettings& s = settingsOf(c);
    const int32_t dx = targetX - c.getCenterXAtFrame(frame);
    const int32_t dy = c.slide().owner().movieHeight() - targetY - c.getHeadY();
    std::vector<TKCharacterHead::Sample> samples =
        headTurnSamples(dx, dy, back, s.characterHeadSpeed(), s.characterHeadFlexibility());
    TKCharacterHead* item = c.headTrack().add();
    item->start = frame;
    item->end = frame + int32_t(samples.size()) - 1;
    item->setSamples(std::move(samples));
    c.headTrack().sort();
    return item;
}

// ---- mimic -------------------------------------------------------------------------------

std::string mimicActionForRole(const std::string& tag, const std::string& unknown) {
    for (const MimicRow& row : kMimicTable)
        if (row.tag == tag)
            return std::string(row.action);
    return unknown;
}

std::string roleTagOfGroup(const std::string& groupName) {
    // Our templates name their groups in words ("Push Button"); the table
    // knows the role's tag ("[PUSHBUTTON]").
    std::string tag = "[";
    for (char ch : groupName)
        if (ch != ' ')
            tag += char(std::toupper(uint8_t(ch)));
    return tag + "]";
}

TKCharacterAnimation* addCharacterMimicForStep(TKCharacter& c, int32_t frame,
                                               const std::string& groupName) {
    TKCharacterAnimationAction* action = c.animationTrack().addAction();
    action->clipName = "mimic\\" + mimicActionForRole(roleTagOfGroup(groupName));
    action->facing = c.animationTrack().getFacingAtFrame(frame);
    action->start = frame;
    finishAnimation(c, *action);
    return action;
}

} // namespace sc
