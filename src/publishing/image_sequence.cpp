// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/image_sequence.h"

#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/image_utils.h"
#include "model/canvas/slide_canvas.h"
#include "model/project.h"
#include "model/scene_position.h"
#include "model/slide.h"
#include "publishing/export_progress.h"
#include "publishing/html_pages.h"
#include "publishing/page_templates.h"
#include "publishing/scene_steps.h"

#include <QImage>
#include <set>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Renders every step of the exported scenes to a numbered picture file and, when asked, fills a
// page template that shows them. exportImageSequence does the work: it takes the file names from
// pictureBaseNames, builds each scene's step list, renders on the canvas thread and saves, while
// it collects file names and notes as JavaScript literals for the page. Each scene's position is
// saved before rendering and restored after it, and the current slide is shown again once the loop
// has run through or was cancelled.
std::string digits(int value, int width) {
    std::string text = std::to_string(value);
    if (int(text.size()) < width)
        text.insert(0, size_t(width - int(text.size())), '0');
    return text;
}

// Must keep the same cases as savePicture, or a file's extension would not fit its content. Any
// value other than 0, 1 and 3 means GIF in both.
const char* extensionOf(uint8_t format) {
    switch (format) {
    case 0:
        return ".bmp";
    case 1:
        return ".jpg";
    case 3:
        return ".png";
    default:
        return ".gif";
    }
}

bool savePicture(const QImage& picture, const fs::path& file, uint8_t format) {
    switch (format) {
    case 0:
        return saveBitmap32AsBmp(picture, file.string());
    case 1:
        return saveBitmap32AsJpeg(picture, file.string(), 98);
    case 3:
        return saveBitmap32AsPng(picture, file.string());
    default:
        return saveBitmap32AsGif(picture, file.string());
    }
}

std::string lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::string jsStringLiteral(std::string_view text) {
    std::string out = "\"";
    // For a "</" only the "<" and a backslash are written here; the slash follows in the next
    // round as an ordinary character.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == '"')
            out += '\\', out += c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '<' && i + 1 < text.size() && text[i + 1] == '/')
            out += "<\\";
        else
            out += c;
    }
    return out + "\"";
}

// The line break element is put in before the literal is made, and it passes through unchanged
// because it holds no "</". A CR or LF standing alone is kept and becomes an escape in the
// literal.
std::string noteLiteral(std::string_view note) {
    std::string text;
    for (size_t i = 0; i < note.size(); ++i) {
        if (note[i] == '\r' && i + 1 < note.size() && note[i + 1] == '\n') {
            text += "<br/>";
            // Skips the LF of the pair, which would otherwise come out as a second break.
            ++i;
        } else {
            text += note[i] == '"' ? '\'' : note[i];
        }
    }
    return jsStringLiteral(text);
}

std::vector<std::string> pictureBaseNames(const TKProject& project,
                                          const std::vector<TKSlide*>& scenes) {
    const TKImagesOptions& o = project.settings().imagesOptions;
    std::vector<std::string> names;
    // Twelve scenes give a width of 2, so the counters run from 01 to 12 and the files sort in
    // scene order.
    const int width = int(std::to_string(scenes.size()).size());
    std::set<std::string> taken;
    for (size_t i = 0; i < scenes.size(); ++i) {
        if (o.fileNameMethod != 1) {
            names.push_back(o.fileNamePrefix + digits(int(i) + 1, width));
            continue;
        }
        std::string base = cleanFileName(scenes[i]->name());
        // A name that is empty or all dots after cleaning falls back to the prefix and counter. It
        // still goes through the check for taken names below.
        if (base.empty() || base.find_first_not_of('.') == std::string::npos)
            base = o.fileNamePrefix + digits(int(i) + 1, width);
        std::string name = base;
        // Scenes called "Intro", "intro" and "INTRO" give "Intro", "intro (2)" and "INTRO (3)".
        // The chosen name is recorded with its suffix, so a later scene really called "Intro (2)"
        // becomes "Intro (2) (2)".
        for (int n = 2; taken.count(lower(name)); ++n)
            name = base + " (" + std::to_string(n) + ")";
        taken.insert(lower(name));
        names.push_back(name);
    }
    return names;
}

bool exportImageSequence(TKProject& project, std::vector<fs::path>& outputs,
                         TKExportProgress& progress, const std::vector<TKSlide*>& selected) {
    const TKImagesOptions& o = project.settings().imagesOptions;
    progress.setBar(0);
    std::vector<TKSlide*> scenes;
    project.getExportScenes(scenes, selected);
    const TKByteSet optionSet = project.getExportOptionSet();
    const TKKindSet kinds = renderKinds(optionSet);
    progress.addTask("image files");
    if (scenes.empty()) {
        progress.addError("No scenes to export");
        return false;
    }
    const fs::path work(project.workFolder());
    const std::vector<std::string> bases = pictureBaseNames(project, scenes);
    std::string images, notes;
    const std::string extension = extensionOf(o.pictureFormat);
    const int count = int(scenes.size());
    // The caller's list may already hold files; this marks where the ones of this export begin, so
    // the page can go in front of them.
    const size_t firstOutput = outputs.size();
    bool cancelled = false;
    TKSlide* current = project.getCurrentSlide();

    for (int k = 0; k < count && !cancelled; ++k) {
        TKSlide& scene = *scenes[size_t(k)];
        // A failed or cancelled step leaves the inner loop by break and not by return, so that the
        // restore after the loop is reached every time.
        const TKScenePosition position = TKScenePosition::leave(scene);
        TKStepList steps;
        buildStepList(steps, scene, optionSet);
        const int width = int(std::to_string(steps.size()).size());
        bool failed = false;
        for (size_t s = 0; s < steps.size(); ++s) {
            QImage picture;
            const fs::path file =
                work / (bases[size_t(k)] + "_" + digits(int(s) + 1, width) + extension);
            bool rendered = false;
            // The lambda writes to local variables by reference and rendered is read on the next
            // line, so the call has to finish the work before it returns.
            progress.onCanvasThread([&] {
                rendered = slideCanvas(scene).renderChangeImage(picture, kinds, o.width, o.height,
                                                                steps[s].change, false);
            });
            if (!rendered || !savePicture(picture, file, o.pictureFormat)) {
                progress.addError("File cannot be created\n" + file.string());
                failed = true;
                break;
            }
            outputs.push_back(file);
            // Both lists grow by one entry per picture, which keeps the two arrays of the page on
            // the same index. A scene with several steps repeats its note for each.
            if (o.withHtml) {
                images += (images.empty() ? "" : ",") + jsStringLiteral(file.filename().string());
                notes += (notes.empty() ? "" : ",") + noteLiteral(scene.note());
            }
            // Each scene gets an equal share of the bar, split by its steps. For the second of
            // three scenes base is 33 and the share 33; after step 2 of 4 the bar stands at 33 * 2
            // / 4 + 33 = 49. The last step reaches 66, where the next scene starts.
            const int base = k * 100 / count;
            progress.setBar((100 * (k + 1) / count - base) * int(s + 1) / int(steps.size()) + base);
            progress.processMessages();
            if (progress.cancelled()) {
                progress.setBar(100);
                cancelled = true;
                break;
            }
        }
        position.restore(scene);
        // Drops the cached images of a finished scene so they do not pile up over a long export;
        // the current slide keeps its own because it is shown again.
        if (&scene != current)
            progress.onCanvasThread([&] { scene.releaseImageCache(); });
        if (failed)
            return false;
    }
    if (current)
        progress.onCanvasThread([&] { slideCanvas(*current).showOnCanvas(); });
    if (cancelled)
        return false;
    progress.endTask();

    if (o.withHtml) {
        const std::string pageName = o.htmlFileName + ".html";
        progress.addTask(pageName);
        // The pictures are already on disk and in outputs here, and they stay there when the page
        // fails and the result is false.
        Result<std::string> page = imageStyleText(project, o.htmlTemplate);
        if (!page) {
            progress.addError("File cannot be created");
            progress.addError(page.message());
            return false;
        }
        *page = replaceFirstNoCase(std::move(*page), "<!--IMAGE FILES-->",
                                   "var FRAME_IMG = new Array (" + images +
                                       ");\r\nvar FRAME_NOTE = new Array (" + notes + ");");
        *page = replaceAllNoCase(std::move(*page), "<!--NAME-->", htmlEscape(project.name()));
        *page = replaceAllNoCase(std::move(*page), "<!--BUILT WITH SHOW CRAFTER-->",
                                 std::string("<a href=\"") + kProductHomePage +
                                     "\" target=\"_blank\">Built with Show Crafter " +
                                     project.context().folders().programVersion + "</a>");
        const fs::path target = work / pageName;
        if (!writeStringToFile(*page, target.string())) {
            progress.addError("File cannot be created");
            return false;
        }
        outputs.insert(outputs.begin() + std::ptrdiff_t(firstOutput), target);
        progress.endTask();
    }
    progress.setBar(100);
    return true;
}

} // namespace sc
