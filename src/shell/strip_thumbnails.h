// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/ui/thumbnails.h"
#include "shell/shell_panels.h"

#include <vector>

namespace sc {

// The scene strip of the editor as the main window drives it.
class StripThumbnails : public ShellThumbnails {
public:
    // Only the address of the clipboard is passed on, so it has to stay valid while the strip uses
    // it.
    StripThumbnails(QWidget* host, TKClipboard& clipboard);
    ~StripThumbnails() override;

    // Dereferences without a test: call it only while the widget exists.
    TKThumbnails& strip() const { return *m_strip; }

    QWidget* widget() override;
    void showProject(TKProject* project) override;
    void refreshThumbnail(TKSlide& slide) override;
    void updateChanged() override;
    void updateScrollRange() override;
    void repaint() override;
    void takeFocus() override;
    int firstSelected() const override;
    bool hasSelection() const override;
    std::vector<TKSlide*> selectedScenes() const override;
    void cut() override;
    void copy() override;
    void paste() override;
    void deleteSelection() override;
    void duplicate() override;
    void selectAll() override;
    void previewScenes() override;
    void releaseResources() override;

private:
    // Turns null by itself when the widget is destroyed, as happens along with a Qt parent. It
    // does not own the widget, so destroying this object leaves the strip alone.
    QPointer<TKThumbnails> m_strip;
};

} // namespace sc
