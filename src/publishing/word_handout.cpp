// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/word_handout.h"

#include "model/canvas/slide_canvas.h"
#include "model/project.h"
#include "model/scene_position.h"
#include "model/slide.h"
#include "publishing/docx_writer.h"
#include "publishing/export_progress.h"
#include "publishing/scene_steps.h"

#include <algorithm>

namespace sc {

namespace fs = std::filesystem;

// Builds the handout as a grid of table cells: each step of a scene becomes one cell, and a full
// grid is appended to the document as one page. exportWordDocument picks the scenes, has each
// step's picture rendered on the canvas thread and joins the parts of a cell into one string
// before placing it. Nothing goes to the path from handoutFile before the single save at the end,
// so an export without scenes returns before that save. The suffix is joined to the configured
// name as text, so dots inside that name survive.
fs::path handoutFile(const TKProject& project) {
    return fs::path(project.workFolder()) / (project.settings().docOptions.fileName + ".docx");
}

bool exportWordDocument(TKProject& project, TKExportProgress& progress,
                        const std::vector<TKSlide*>& selected) {
    const TKDocOptions& o = project.settings().docOptions;
    progress.setBar(0);
    std::vector<TKSlide*> scenes;
    project.getExportScenes(scenes, selected);
    if (scenes.empty()) {
        progress.addError("No scenes to export");
        return false;
    }
    const TKByteSet optionSet = project.getExportOptionSet();
    const TKKindSet kinds = renderKinds(optionSet);
    // Zero or negative settings become 1, because both values are divisors below.
    const int columns = std::max(1, o.columns), rows = std::max(1, o.rows);

    TKDocxWriter doc;
    doc.setHeaderText(project.name());
    // Integer division rounds down, so the rows together never exceed the height that is left.
    const int rowHeight = (TKDocxWriter::kPageHeight - 2 * TKDocxWriter::kMargin - 100) / rows;
    const int cellWidth = doc.usableWidth() / columns;
    TKDocxWriter::Table grid;
    grid.columnWidths.assign(size_t(columns), cellWidth);
    grid.rowHeight = rowHeight;
    auto flushGrid = [&] {
        if (grid.rows.empty())
            return;
        // Pads short rows to the full column count: five cells in two columns give rows of 2, 2
        // and 1, and the last one gains an empty cell.
        for (auto& row : grid.rows)
            row.resize(size_t(columns));
        doc.append(TKDocxWriter::table(grid));
        grid.rows.clear();
    };

    int column = 0, row = 0;
    bool cancelled = false;
    TKSlide* current = project.getCurrentSlide();
    const int count = int(scenes.size());
    for (int k = 0; k < count && !cancelled; ++k) {
        TKSlide& scene = *scenes[size_t(k)];
        TKStepList steps;
        buildStepList(steps, scene, optionSet);
        const TKScenePosition position = TKScenePosition::leave(scene);
        // Decided per scene, since a scene without a note needs no inner table for notes alone.
        const bool inner = o.blankLines || o.captions || (o.sceneNotes && !scene.note().empty());
        for (size_t s = 0; s < steps.size(); ++s) {
            std::string cell;
            if (o.frameName) {
                TKDocxWriter::RunStyle white;
                white.colour = "FFFFFF";
                cell += TKDocxWriter::paragraph(scene.name(), white, nullptr, "808080");
                cell += TKDocxWriter::paragraph("");
            }
            QImage picture;
            // The lambda fills the local picture by reference and the code below reads it at once,
            // so the work must be finished when this call returns.
            progress.onCanvasThread([&] {
                slideCanvas(scene).renderChangeImage(picture, kinds, project.width(),
                                                     project.height(), steps[s].change, false);
            });
            if (inner) {
                const int pictureWidth = o.blankLines ? cellWidth / 2 : cellWidth;
                TKDocxWriter::Table t;
                t.rowHeight = rowHeight / 2;
                std::vector<std::string> cells{
                    doc.picture(picture, pictureWidth - 12, rowHeight / 2 - 6)};
                t.columnWidths.push_back(pictureWidth);
                if (o.blankLines) {
                    std::string lines;
                    for (int i = 0; i < 20; ++i)
                        lines += TKDocxWriter::paragraph("", {}, nullptr, {}, true);
                    cells.push_back(lines);
                    // The remainder, not a second half, so an odd width loses nothing: 4501 splits
                    // into 2250 and 2251.
                    t.columnWidths.push_back(cellWidth - pictureWidth);
                }
                t.rows.push_back(std::move(cells));
                cell += TKDocxWriter::table(t);
                if (o.captions)
                    for (const TKStepCaption& c : steps[s].captions)
                        cell += TKDocxWriter::paragraph(c.text);
                if (o.sceneNotes && !scene.note().empty())
                    cell += TKDocxWriter::paragraph(scene.note());
            } else {
                cell += doc.picture(picture, cellWidth - 12, rowHeight - 24);
            }
            // True for the first cell of a row; after a flush the grid is empty and row is 0
            // again.
            if (grid.rows.size() <= size_t(row))
                grid.rows.emplace_back();
            grid.rows[size_t(row)].push_back(std::move(cell));
            if (++column == columns) {
                column = 0;
                if (++row == rows) {
                    row = 0;
                    flushGrid();
                    // No break after the very last step, which would leave an empty page at the
                    // end.
                    if (s + 1 < steps.size() || k + 1 < count)
                        doc.append(TKDocxWriter::pageBreak());
                }
            }
            // Each scene owns an equal share of the bar, divided among its steps: with 4 scenes,
            // step 1 of 2 in the second scene gives (50 - 25) * 1 / 2 + 25 = 37.
            const int base = k * 100 / count;
            progress.setBar((100 * (k + 1) / count - base) * int(s + 1) / int(steps.size()) + base);
            progress.processMessages();
            if (progress.cancelled()) {
                cancelled = true;
                break;
            }
        }
        // Also reached after Cancel, because the break leaves just the step loop.
        position.restore(scene);
        if (&scene != current)
            progress.onCanvasThread([&] { scene.releaseImageCache(); });
    }
    // Writes the last, partly filled page; does nothing when the grid was flushed by the final
    // step.
    flushGrid();
    if (current)
        progress.onCanvasThread([&] { slideCanvas(*current).showOnCanvas(); });
    // What was made so far is kept, also after Cancel.
    if (Status saved = doc.save(handoutFile(project)); !saved) {
        progress.addError("File cannot be created");
        progress.addError(saved.message());
        return false;
    }
    if (cancelled)
        return false;
    progress.setBar(100);
    return true;
}

} // namespace sc
