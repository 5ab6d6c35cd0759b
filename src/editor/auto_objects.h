// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/speech_engine.h"

#include <cstdint>
#include <string>

namespace sc {

class TKBase;
class TKCursorGroup;
class TKProject;
class TKSlide;
class TProgramSettings;
class TTextTemplate;

// The generators that turn a scene's recorded clicks into objects: texts
// that describe each click, highlights over the clicked controls, and click
// zones the viewer must hit. Each answers whether it added anything; the
// caller refreshes the views and marks the project modified. A scene
// without recorded frames gets nothing.

// What the generators read besides the scene.
struct TKAutoSources {
    const TProgramSettings* settings = nullptr;
    // The action texts; none: no describing texts.
    const TTextTemplate* templates = nullptr;
    TTSEnvironment speech;
};

// A balloon (kind 1) or a text box (kind 2) for each click on a named
// control whose role has a template text, timed around the click.
bool autoTextScene(TKSlide& slide, const TKAutoSources& sources);
// A rectangle (kind 1) or a pointing hand (kind 2) over each click, behind
// the other attached objects.
bool autoHighlightScene(TKSlide& slide, const TKAutoSources& sources);
// Thirty frames inserted where each click's motion starts and a click zone
// over the control in them, with the instruction and feedback boxes the
// settings ask for.
bool autoInteractScene(TKSlide& slide, const TKAutoSources& sources);

// Removes the scene's top-level objects of a kind: 0 all, 1 balloons,
// 2 notes, 3 texts, 4 text animations, 5 rectangles, 6 ellipses, 7 images,
// 8 edit boxes, 9 buttons, 10 click zones, 11 animations, 12 video players
// (any other code removes nothing). Kind 0 also deletes the scene's clips
// with their sound files, except the clips the recording made that still
// start at the first frame. Answers how many objects went.
int removeObjectsOfType(TKSlide& slide, int kind);

// The describing text of a recorded click: the template's default action
// of the control's role, the control's name in bold markers. For speech the
// name is escaped so that nothing in it is read as speech markup. Empty
// without a template text.
std::string recordedActionText(const TTextTemplate& templates, const TKCursorGroup& motion,
                               bool forSpeech = false);
// A template text as a centred RTF in the font, size and colour
// (0x00BBGGRR), its bold markers turned into bold groups.
std::string templateRtf(const std::string& text, const std::string& fontName, int size,
                        uint32_t colour);
// The text with our bold markers taken out (for names from elsewhere).
std::string withoutTemplateMarkers(std::string text);

// Objects of template texts (ordinary tools made by the project): a
// balloon pointing at the scene point (x, y) that stays inside the movie, a
// note and a text box centred on the movie. Null when the kind cannot be
// made.
TKBase* createBalloonAt(TKProject& project, TKSlide& slide, int x, int y, int32_t start,
                        const std::string& text);
TKBase* createNoteFromTemplate(TKProject& project, TKSlide& slide, const std::string& text,
                               int32_t start, bool speech, bool clickToContinue,
                               const TTSEnvironment& env = {});
TKBase* createTextFromTemplate(TKProject& project, TKSlide& slide, const std::string& text,
                               int32_t start, bool speech, const TTSEnvironment& env = {});

} // namespace sc
