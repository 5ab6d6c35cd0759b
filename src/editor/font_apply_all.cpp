// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/font_apply_all.h"

#include "common/rich_text.h"
#include "editor/text_edit_session.h"
#include "model/object_base.h"
#include "model/project.h"
#include "model/slide.h"
#include "objects/editable_text.h"

namespace sc {

// Copies font settings from a selection to the other objects of the same kind throughout a
// project. fontToApplyFrom turns the attributes and toggles into one settings record, switching
// off the name when it is empty and the size when it is not positive. applyFontToAll then rewrites
// each matching object's rich text with that record and counts the objects whose text really
// changed.
TKFontApplyAll fontToApplyFrom(const TKTextAttributes& a, bool autoSize, bool name, bool size,
                               bool style, bool colour) {
    TKFontApplyAll font;
    font.fontName = a.fontName;
    font.size = a.size;
    font.styles = (a.bold ? kRtfStyleBold : 0) | (a.italic ? kRtfStyleItalic : 0) |
                  (a.underline ? kRtfStyleUnderline : 0);
    font.colour = a.colour;
    font.setName = name && !a.fontName.empty();
    font.setSize = size && a.size > 0;
    font.setStyles = style;
    font.setColour = colour;
    font.autoSize = autoSize;
    return font;
}

int applyFontToAll(TKBase& target, const TKFontApplyAll& font,
                   const std::function<bool(int percent)>& progress) {
    // The project is reached through the target's scene and that scene's owner; if either is of
    // another type, nothing is changed and the answer is 0.
    auto* slide = dynamic_cast<TKSlide*>(&target.scene());
    auto* project = slide ? dynamic_cast<TKProject*>(&slide->owner()) : nullptr;
    if (!project)
        return 0;
    int changed = 0;
    const int scenes = project->slides().count();
    for (int s = 0; s < scenes; ++s) {
        TKSlide* scene = project->slides().getItem(s);
        bool sceneChanged = false;
        for (int i = 0; scene && i < scene->layers().count(); ++i) {
            auto* object = dynamic_cast<TKBase*>(scene->layers().getItem(i));
            auto* text = dynamic_cast<TKEditableText*>(object);
            // An object must be editable text as well as of the target's kind; the target is told
            // apart by address, not by content.
            if (!object || !text || object == &target || object->kind() != target.kind())
                continue;
            const std::string before = text->editableText();
            const std::string after = setRTFFontAttributes(
                before, font.fontName, font.setName, font.styles, font.setStyles, font.size,
                font.setSize, font.colour, font.setColour);
            // Comparing the whole rich text keeps objects that already have the font out of the
            // count and their scenes' thumbnails valid.
            if (after == before)
                continue;
            text->setEditableText(after);
            if (font.autoSize)
                object->autoSize(false);
            sceneChanged = true;
            ++changed;
        }
        if (sceneChanged) {
            scene->setThumbnailDirty(true);
            project->setModified(true);
        }
        // Three scenes report 33, 66 and 100. Stopping keeps the edits already made, and the count
        // covers them.
        if (progress && !progress(100 * (s + 1) / scenes))
            break;
    }
    return changed;
}

} // namespace sc
