// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

class QTabBar;

namespace sc {

class TKCheckbox;
class TKCursors;
class TKPoint;
class TKProject;
class TKSlide;

// One pointer the picker offers: its picture and hot spot.
struct TKPointerItem {
    QImage picture;
    int hotX = 0;
    int hotY = 0;
    bool current = false;
    // Custom tab: the file it was read from.
    std::string fileName;
};

// Every distinct pointer picture used by the project's scenes.
std::vector<TKPointerItem> moviePointers(const TKProject& project);
// The cursor (".cur", ".ani") and picture (".png") files of the folder, by
// lower-case name.
std::vector<TKPointerItem> customPointers(const std::filesystem::path& folder);
// The point takes the picture (found among the cursor's or added), and so do
// the later points of its motion that had its old one; false without a point.
bool setCurrentPointer(TKCursors& cursors, TKPoint* point, const QImage& picture, int hotX,
                       int hotY);
// Every point of every scene takes the picture.
void applyPointerToAll(TKProject& project, const QImage& picture, int hotX, int hotY);

// The pointer picker of a cursor motion: the movie's pointers, the desktop
// theme's and the program's own, in a grid of 48 px cells.
class TCSFrame : public QWidget {
    Q_OBJECT

public:
    enum Tab { kMovie, kTheme, kCustom };

    TCSFrame(TKSlide& slide, const std::filesystem::path& cursorFolder, QWidget* parent = nullptr);

    QTabBar* tabs() const { return m_tabs; }
    const std::vector<TKPointerItem>& items(Tab tab) const { return m_items[tab]; }
    TKCheckbox* applyToAllBox() const { return m_applyAll; }
    // The cell at a point of the grid; -1 none.
    int cellAt(QPoint point) const;
    // Picks the item of the shown tab as a press on its cell does.
    void pick(int index);
    // Reads a cursor file and makes it the pointer; false (the pointer
    // unchanged, error saying why) when the file cannot be read.
    bool pickFile(const std::string& fileName, std::string* error = nullptr);
    // With "Apply to all" checked: every point of the project takes the
    // current point's picture.
    void applyIfChecked();

    QWidget* grid() const { return m_grid; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void markCurrent();

    TKSlide& m_slide;
    // The point the page edits: the current one when it opened.
    TKPoint* m_point = nullptr;
    std::vector<TKPointerItem> m_items[3];
    QTabBar* m_tabs = nullptr;
    QWidget* m_grid = nullptr;
    QWidget* m_browse = nullptr;
    TKCheckbox* m_applyAll = nullptr;
};

} // namespace sc
