// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/object_alignment.h"

#include "model/canvas/slide_canvas.h"
#include "model/object_base.h"
#include "model/object_undo_list.h"
#include "model/project.h"
#include "model/slide.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace sc {

namespace {

// Places objects by their bounds, in coordinates whose origin is the centre of the area.
// referenceSize finds the size to measure against and alignInArea works out a rectangle without
// touching an object. alignSelection moves the selected, unlocked objects of a scene, recording
// each move in the undo list before the new bounds are set.
TKProject* projectOf(const TKBase& object) {
    auto* slide = dynamic_cast<TKSlide*>(&object.scene());
    return slide ? dynamic_cast<TKProject*>(&slide->owner()) : nullptr;
}

} // namespace

// Both sizes start at 0 and stay so when the object has neither a usable background nor a project.
// An attached object whose scene has a null background falls back to the project's size.
void referenceSize(const TKBase& object, int& width, int& height) {
    width = height = 0;
    auto* slide = dynamic_cast<TKSlide*>(&object.scene());
    if (object.attached() && slide && !slide->background().isNull()) {
        width = slide->background().width();
        height = slide->background().height();
    } else if (TKProject* project = projectOf(object)) {
        width = project->width();
        height = project->height();
    }
}

// Changes one axis and leaves the other as given. In an area 1280 wide, an object 200 wide goes to
// -640..-440 for Left, -100..100 for HorzCentre and 440..640 for Right.
TFloatRect alignInArea(const TFloatRect& bounds, int width, int height, TKAlign align) {
    const float w = bounds.width();
    const float h = bounds.height();
    TFloatRect r = bounds;
    auto horz = [&](float left) { r.left = left, r.right = left + w; };
    auto vert = [&](float top) { r.top = top, r.bottom = top + h; };
    switch (align) {
    case TKAlign::Left:
        horz(-width / 2.0f);
        break;
    case TKAlign::HorzCentre:
        horz(-w / 2.0f);
        break;
    case TKAlign::Right:
        horz(width / 2.0f - w);
        break;
    case TKAlign::Top:
        vert(-height / 2.0f);
        break;
    case TKAlign::VertCentre:
        vert(-h / 2.0f);
        break;
    case TKAlign::Bottom:
        vert(height / 2.0f - h);
        break;
    }
    return r;
}

bool alignSelection(TKSlide& slide, TKAlign align, bool toScene) {
    std::vector<TKBase*> objects;
    for (int i = 0; i < slide.layers().count(); ++i)
        if (TKBase* o = slide.layers().getItem(i); o->selected() && !o->locked())
            objects.push_back(o);
    if (objects.empty())
        return false;
    float left, right, top, bottom;
    // Scene edges lie half the project size either side of the origin. Without a project the size
    // is 0, so all edges fall on the origin.
    if (toScene) {
        auto* project = dynamic_cast<TKProject*>(&slide.owner());
        const float w = project ? float(project->width()) : 0.0f;
        const float h = project ? float(project->height()) : 0.0f;
        left = -w / 2, right = w / 2, top = -h / 2, bottom = h / 2;
    } else {
        // Starting values that the first object's bounds always replace. lowest() is needed
        // because min() is the smallest positive float, which would beat objects lying wholly at
        // negative coordinates.
        left = top = std::numeric_limits<float>::max();
        right = bottom = std::numeric_limits<float>::lowest();
        for (const TKBase* o : objects) {
            left = std::min(left, o->bounds().left);
            right = std::max(right, o->bounds().right);
            top = std::min(top, o->bounds().top);
            bottom = std::max(bottom, o->bounds().bottom);
        }
    }
    TKUndoObjectList& undo = slide.getUndoList();
    undo.newGroup();
    bool moved = false;
    // The target edges were fixed before this loop, so moving one object does not shift the goal
    // for the next. For objects at 0..100 and 50..250, HorzCentre aims at 125 and moves them by 75
    // and -25.
    for (TKBase* o : objects) {
        const TFloatRect old = o->bounds();
        float dx = 0, dy = 0;
        switch (align) {
        case TKAlign::Left:
            dx = left - old.left;
            break;
        case TKAlign::Right:
            dx = right - old.right;
            break;
        case TKAlign::HorzCentre:
            dx = (left + right) / 2 - (old.left + old.right) / 2;
            break;
        case TKAlign::Top:
            dy = top - old.top;
            break;
        case TKAlign::Bottom:
            dy = bottom - old.bottom;
            break;
        case TKAlign::VertCentre:
            dy = (top + bottom) / 2 - (old.top + old.bottom) / 2;
            break;
        }
        // Objects already in place get no undo entry and do not count as moved.
        if (dx == 0 && dy == 0)
            continue;
        const TFloatRect now = old.moved(dx, dy);
        undo.addMove(*o, old, true, now);
        o->setBounds(now);
        moved = true;
    }
    // Blurs and the canvas are refreshed once, after all objects have their final bounds.
    if (moved) {
        slideCanvas(slide).applyBlursToBackground(true);
        if (T3DLayerCanvas* canvas = slide.canvas())
            canvas->repaint();
    }
    return moved;
}

} // namespace sc
