// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"
#include "shell/shell_panels.h"

#include <QImage>
#include <QString>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;

namespace sc {

class TKProject;

// Removes the characters a file name cannot hold (\ / : * ? " < > |), the
// way the name field filters typing and pasting alike.
QString filterProjectName(const QString& text);

// What the project bar needs of the main window.
struct ProjectFrameHooks {
    std::function<void()> repaintProjectsPanel;
    std::function<void()> refreshThumbnails;
    // The project's size changed: canvas design size and scene layout.
    std::function<void(int width, int height)> designSizeChanged;
    // Anchor of the wait window (the help button); may stay empty.
    std::function<QWidget*()> waitAnchor;
};

// The project's bar in the property panel while no scene or object is
// edited: the name, the movie size and the drop-down buttons of the
// project's settings pages. A page is built when its popup opens and applied
// and freed when it closes; the project is marked modified only when a page
// reports a change.
class TProjectFrame : public TFrame {
    Q_OBJECT

public:
    explicit TProjectFrame(QWidget* parent = nullptr);

    void setHooks(ProjectFrameHooks hooks) { m_hooks = std::move(hooks); }
    // Binds the project and fills the controls (tag 1 meanwhile).
    void showProject(TKProject* project);
    TKProject* project() const { return m_project; }

    QLineEdit* nameEdit() const { return m_name; }
    TPopupForm* pageButton(ProjectPage page) const { return m_buttons[size_t(page)]; }
    // True when the glyph shows a present watermark / background sound.
    bool watermarkGlyphPresent() const { return m_watermarkPresent; }
    bool audioGlyphPresent() const { return m_audioPresent; }

    // The bar's glyphs, drawn in code: 0 audio present, 1 audio absent,
    // 2 watermark present, 3 watermark absent.
    static const std::vector<QImage>& glyphs();

public slots:
    void onNameEdited(const QString& text);

private:
    void openPage(ProjectPage page, TPopupWindow* popup);
    void closePage(ProjectPage page, TPopupWindow* popup);
    void updateSizeCaption();
    void updateWatermarkGlyph();
    void updateAudioGlyph();

    TKProject* m_project = nullptr;
    ProjectFrameHooks m_hooks;
    QLabel* m_icon = nullptr;
    QLineEdit* m_name = nullptr;
    TPopupForm* m_buttons[kProjectPageCount] = {};
    QWidget* m_pages[kProjectPageCount] = {};
    bool m_watermarkPresent = false;
    bool m_audioPresent = false;
};

// Shows the project's bar in the panel: reuses a bar already there, else
// frees what the panel holds and makes one. Answers the bar.
TProjectFrame* showProjectFrame(TKProject& project, QWidget* panel, const ProjectFrameHooks& hooks);

} // namespace sc
