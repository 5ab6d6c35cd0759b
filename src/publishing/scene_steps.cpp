// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/scene_steps.h"

#include "common/frame_store.h"
#include "common/rich_text.h"
#include "model/cursor_path.h"
#include "model/object_base.h"
#include "model/slide.h"
#include "objects/object_kinds.h"

#include <algorithm>

namespace sc {

// Kinds outside the five listed leave early with an empty caption. For the rest the text is read
// through the kind's "text" property descriptor, so no cast to a concrete object class is needed.
std::string objectCaption(const TKBase& object) {
    switch (object.kind()) {
    case kKindBalloon:
    case kKindNote:
    case kKindText:
    case kKindButton:
    case kKindTextAnimation:
        break;
    default:
        return {};
    }
    const TKObjectKindDescriptor* kind = findObjectKind(object.kind());
    const TKPropertyDescriptor* text = kind ? kind->property("text") : nullptr;
    if (!text || !text->get)
        return {};
    const TKPropertyValue value = text->get(object);
    const std::string* s = std::get_if<std::string>(&value);
    if (!s)
        return {};
    // Rich text is stored as RTF source, so it is reduced to its visible characters; a plain
    // property is returned as it stands.
    return text->type == TKPropertyType::RichText ? getRTFPlainText(*s) : *s;
}

void addStep(TKStepList& steps, TKSlide& scene, int32_t frame, const std::string& caption) {
    // Frames are folded into the change they show, so two objects starting at frames 12 and 15
    // within one change share a step and differ only in their captions.
    const int change = scene.frames().frameIndexAt(frame);
    auto it = std::find_if(steps.rbegin(), steps.rend(),
                           [&](const TKSceneStep& s) { return s.change == change; });
    if (it == steps.rend()) {
        TKSceneStep step;
        step.change = change;
        if (!caption.empty())
            step.captions.push_back({frame, caption});
        steps.push_back(std::move(step));
        return;
    }
    if (caption.empty())
        return;
    auto& captions = it->captions;
    // The caption goes before the first later one. With captions at 5 and 9, another at 5 lands
    // between them, so equal frames keep the order of the calls.
    auto at = std::find_if(captions.begin(), captions.end(),
                           [&](const TKStepCaption& c) { return c.frame > frame; });
    captions.insert(at, {frame, caption});
}

void buildStepList(TKStepList& steps, TKSlide& scene, const TKByteSet& optionSet) {
    steps.clear();
    if (optionSet.test(kOptionCursor))
        for (int g = 0; g < scene.cursors().groupCount(); ++g)
            if (const TKPoint* first = scene.cursors().getGroup(g)->firstPoint())
                addStep(steps, scene, first->getFrame(), {});
    for (int i = 0; i < scene.layers().count(); ++i) {
        const TKBase* object = scene.layers().getItem(i);
        if (object->kind() < optionSet.size() && optionSet.test(object->kind()) &&
            !object->eventOwner())
            addStep(steps, scene, object->startFrame(), objectCaption(*object));
    }
    // The first frame is added for any option set, so the list is not empty; if its change already
    // has a step, nothing is added.
    addStep(steps, scene, 1, {});
    // Steps are gathered in group and layer order, so they need sorting here. addStep keeps one
    // step per change, so no two compare equal.
    std::stable_sort(steps.begin(), steps.end(), [](const TKSceneStep& a, const TKSceneStep& b) {
        return a.change < b.change;
    });
}

TKKindSet renderKinds(const TKByteSet& optionSet) {
    TKKindSet kinds;
    for (size_t k = 0; k < kinds.size(); ++k)
        kinds.set(k, optionSet.test(k));
    return kinds;
}

} // namespace sc
