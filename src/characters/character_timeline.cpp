// SPDX-License-Identifier: GPL-3.0-or-later
// The character's tracks as the timeline draws them.
#include "characters/character.h"
#include "characters/character_utils.h"
#include "model/canvas/slide_canvas.h"

#include <cctype>

namespace sc {

namespace {

// Gives the timeline its view of a character's tracks, numbered 0 eyes, 1 head, 2 speech and 3
// animations, and selects or deletes items on them. trackBars turns items into plain Bar records
// in list order, so a bar's position is also the index for selectTrackItem and deleteTrackItems.
// Deletions change the lists first, then bring the animation orientations up to date, and last
// have the slide's canvas update the character. The queries answer an unknown track with an empty,
// zero or false result.
template <class List> std::vector<TKTimelineCharacter::Bar> sampleBars(const List& list) {
    std::vector<TKTimelineCharacter::Bar> bars;
    for (const auto& it : list.items())
        bars.push_back({it->start, it->end, it->selected, true, !it->endsAtRest(), 0, false, ""});
    return bars;
}

// Lower case with the first letter upper.
std::string sentenceCase(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!s.empty())
        s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

} // namespace

std::vector<TKTimelineCharacter::Bar> TKCharacter::trackBars(int track) const {
    switch (track) {
    case 0:
        return sampleBars(m_eyes);
    case 1:
        return sampleBars(m_head);
    case 2: {
        std::vector<Bar> bars;
        for (int i = 0; i < m_speech.count(); ++i) {
            const TKCharacterAudio* a = m_speech.getItem(i);
            bars.push_back({a->start, a->end, a->selected, true, false, 0, false, a->script});
        }
        return bars;
    }
    case 3: {
        std::vector<Bar> bars;
        for (int i = 0; i < m_animations.count(); ++i) {
            const TKCharacterAnimation* a = m_animations.getItem(i);
            // The fourth field follows effective here, while bars of the other tracks pass true.
            // holds starts out false and is set below for a pose, or for a point that does not end
            // at rest.
            Bar bar{a->start, a->end, a->selected, a->effective != 0, false, a->kind, false, ""};
            if (a->kind == kAnimPoint)
                bar.holds = !static_cast<const TKCharacterAnimationPoint*>(a)->endsAtRest();
            else if (a->kind == kAnimPose)
                bar.holds = true;
            // The sign of steps carries the direction: -4 walks left, while 4 and 0 do not.
            if (a->kind == kAnimLocomotion)
                bar.walksLeft = static_cast<const TKCharacterAnimationLocomotion*>(a)->steps < 0;
            std::string caption = a->getCaption();
            adjustAnimationCaption(m_modelName, caption);
            // Runs after the model's own caption is put in, so Joey's "look at nails" becomes
            // "Look At Watch" and is shown as "Look at watch".
            bar.caption = sentenceCase(caption);
            bars.push_back(std::move(bar));
        }
        return bars;
    }
    default:
        return {};
    }
}

int32_t TKCharacter::pendingSpan(int track) const {
    switch (track) {
    case 0:
        return m_eyes.insertLength;
    case 1:
        return m_head.insertLength;
    case 2:
        return m_speech.insertLength;
    case 3:
        return m_animations.insertLength;
    default:
        return 0;
    }
}

bool TKCharacter::replaceWarning(int track) const {
    switch (track) {
    case 0:
        return m_eyes.replaceWarning;
    case 1:
        return m_head.replaceWarning;
    case 2:
        return m_speech.replaceWarning;
    case 3:
        return m_animations.replaceWarning;
    default:
        return false;
    }
}

// Returns null when the speech list has no item for the index, so test the pointer before drawing.
const QImage* TKCharacter::speechWave(int index, int zoom, bool overlap) const {
    const TKCharacterAudio* a = m_speech.getItem(index);
    if (!a)
        return nullptr;
    return overlap ? a->getOverlapWaveBitmap(zoom) : a->getWaveBitmap(zoom);
}

// The item is looked up before any flag changes, so a bad track or index returns false and keeps
// the current selection.
bool TKCharacter::selectTrackItem(int track, int index) {
    bool* selected = nullptr;
    switch (track) {
    case 0:
        if (auto* it = m_eyes.getItem(index))
            selected = &it->selected;
        break;
    case 1:
        if (auto* it = m_head.getItem(index))
            selected = &it->selected;
        break;
    case 2:
        if (auto* it = m_speech.getItem(index))
            selected = &it->selected;
        break;
    case 3:
        if (auto* it = m_animations.getItem(index))
            selected = &it->selected;
        break;
    default:
        break;
    }
    if (!selected)
        return false;
    // Must come before the flag is set, since it clears the new item's flag along with the others.
    deselectAllItems();
    *selected = true;
    return true;
}

void TKCharacter::deleteTrackItems(int track, int first, int last) {
    // Runs from the back so that a removal does not shift the indices still to come. For 2 to 4 it
    // removes 4, 3, 2; going upwards would take the items that were at 2, 4 and 6. Both ends are
    // included, and first > last removes nothing.
    for (int i = last; i >= first; --i) {
        switch (track) {
        case 0:
            m_eyes.remove(i);
            break;
        case 1:
            m_head.remove(i);
            break;
        case 2:
            m_speech.remove(i);
            break;
        case 3:
            m_animations.remove(i);
            break;
        default:
            break;
        }
    }
    if (track == 3)
        m_animations.updateOrientations();
    slideCanvas(m_slide).updateCharacterOnCanvas();
}

void TKCharacter::deleteSelectedTrackItems() {
    deleteSelectedItems();
    // deleteSelectedItems has already updated the return-to-idle items, so the orientations are
    // worked out on the list that results.
    m_animations.updateOrientations();
    slideCanvas(m_slide).updateCharacterOnCanvas();
}

} // namespace sc
