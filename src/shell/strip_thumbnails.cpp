// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/strip_thumbnails.h"

#include "common/common_unit.h"
#include "editor/ui/thumbnails.h"

#include <QImage>
#include <filesystem>

namespace sc {

// Forwards the main window's calls to a TKThumbnails widget and hands the widget's events back
// through callbacks. The constructor wires up the clipboard, the background tile and the
// callbacks; from then on calls test m_strip first, so one that comes after the widget is
// destroyed does nothing or answers -1, false or an empty list. The lambdas look up the outer
// callback when the event happens, so the owner can set or replace it after construction, and an
// unset one is skipped.
StripThumbnails::StripThumbnails(QWidget* host, TKClipboard& clipboard)
    : m_strip(new TKThumbnails(host)) {
    m_strip->strip().setClipboard(&clipboard);
    const std::filesystem::path tile =
        std::filesystem::path(ucommon().programFolder) / "Misc" / "texture.png";
    QImage picture;
    // A missing or unreadable picture is no error: the strip keeps the background it already has.
    if (picture.load(QString::fromStdString(tile.string())))
        m_strip->setBackgroundTile(picture);
    m_strip->openScene = [this](int index) {
        if (openScene)
            openScene(index);
    };
    m_strip->preview = [this](TKProject& project, const std::vector<TKSlide*>& scenes) {
        if (previewSelection)
            previewSelection(project, scenes);
    };
    m_strip->personalize = [this] {
        if (personalize)
            personalize();
    };
    m_strip->edited = [this](TKProject& project) {
        if (scenesEdited)
            scenesEdited(project);
    };
}

StripThumbnails::~StripThumbnails() = default;

QWidget* StripThumbnails::widget() {
    return m_strip;
}

void StripThumbnails::showProject(TKProject* project) {
    if (m_strip)
        m_strip->setProject(project);
}

void StripThumbnails::refreshThumbnail(TKSlide& slide) {
    if (m_strip)
        m_strip->refreshThumbnail(slide);
}

void StripThumbnails::updateChanged() {
    if (m_strip)
        m_strip->updateChangedThumbnails();
}

void StripThumbnails::updateScrollRange() {
    if (m_strip) {
        // The scenes are synced first, so that the range is worked out from the current ones.
        m_strip->strip().syncScenes();
        m_strip->updateScrollRange();
    }
}

void StripThumbnails::repaint() {
    if (!m_strip)
        return;
    // Scenes brought back by an undo get their pictures.
    if (m_strip->strip().syncScenes())
        m_strip->updateChangedThumbnails();
    // Done even when no scene changed. The update() only queues a paint, so several calls in a row
    // end in one.
    m_strip->updateScrollRange();
    m_strip->paintBox()->update();
}

void StripThumbnails::takeFocus() {
    if (m_strip)
        m_strip->paintBox()->setFocus(Qt::OtherFocusReason);
}

int StripThumbnails::firstSelected() const {
    return m_strip ? m_strip->strip().firstSelected() : -1;
}

bool StripThumbnails::hasSelection() const {
    return m_strip && m_strip->strip().hasSelection();
}

std::vector<TKSlide*> StripThumbnails::selectedScenes() const {
    return m_strip ? m_strip->strip().selectedScenes() : std::vector<TKSlide*>();
}

void StripThumbnails::cut() {
    if (m_strip)
        m_strip->cutScenes();
}

void StripThumbnails::copy() {
    if (m_strip)
        m_strip->copyScenes();
}

void StripThumbnails::paste() {
    if (m_strip)
        m_strip->pasteScenes();
}

void StripThumbnails::deleteSelection() {
    if (m_strip)
        m_strip->deleteScenes();
}

void StripThumbnails::duplicate() {
    if (m_strip)
        m_strip->duplicateScenes();
}

void StripThumbnails::selectAll() {
    if (m_strip)
        m_strip->selectAllScenes();
}

void StripThumbnails::previewScenes() {
    if (m_strip)
        m_strip->previewScenes();
}

// Detaches the project but keeps the widget, so showProject can fill it again later.
void StripThumbnails::releaseResources() {
    if (m_strip)
        m_strip->setProject(nullptr);
}

} // namespace sc
