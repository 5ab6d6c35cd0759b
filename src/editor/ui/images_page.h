// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/picture_list.h"

#include <QWidget>
#include <vector>

class QFrame;
class QLabel;
class QListWidget;
class QToolButton;

namespace sc {

class THelperFrame;
class TKProject;

// The pictures chosen for new scenes: a list of files with a preview and the
// size of each picture (fitted into 2000 x 2000), handed to the project,
// which makes a scene of each.
class TImagesFrame : public QWidget {
    Q_OBJECT

public:
    enum class Import { Empty, Imported, Cancelled };

    explicit TImagesFrame(QWidget* parent = nullptr);

    // Shows the "Max" link that puts the largest picture size into the
    // name and size page.
    void setHelperFrame(THelperFrame* helper);
    // Shows "Movie Size :" with that size.
    void showMovieSize(int width, int height);

    // Chooses pictures through the open dialog and adds them.
    void addClicked();
    // Reads the size of each file in the progress window, listing the
    // pictures and reporting the others; false when none was given.
    bool addFiles(const QStringList& files);
    // Removes every selected line with its entry.
    void removeSelected();
    // Shows the picture and size of the one selected line.
    void showSelection();
    // Asks, then puts the largest size into the name and size page.
    void maxClicked();

    // Imports the listed pictures as scenes of the project in the progress
    // window (its image mode for Flash output becomes JPEG). Cancelled when
    // the user stopped it: the scenes made until then stay.
    Import importImages(TKProject& project);

    const std::vector<PictureEntry>& entries() const { return m_entries; }
    QSize largestSize() const { return largestPictureSize(m_entries); }

    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    QListWidget* listBox() const { return m_list; }
    QLabel* noImagesLabel() const { return m_noImages; }
    QLabel* preview() const { return m_preview; }
    QFrame* rule() const { return m_rule; }
    QWidget* sizePanel() const { return m_sizePanel; }
    QLabel* imageSizeCaption() const { return m_imageCaption; }
    QLabel* imageSizeLabel() const { return m_imageSize; }
    QWidget* maxPanel() const { return m_maxPanel; }
    QLabel* maxLink() const { return m_maxLink; }
    QLabel* maxSizeLabel() const { return m_maxSize; }
    QLabel* movieSizeLabel() const { return m_movieSize; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showLargestSize();
    void showPreviewVisibility();

    std::vector<PictureEntry> m_entries;
    THelperFrame* m_helper = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_remove = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_noImages = nullptr;
    QLabel* m_preview = nullptr;
    QFrame* m_rule = nullptr;
    QWidget* m_sizePanel = nullptr;
    QLabel* m_imageCaption = nullptr;
    QLabel* m_imageSize = nullptr;
    QWidget* m_maxPanel = nullptr;
    QLabel* m_maxLink = nullptr;
    QLabel* m_maxSize = nullptr;
    QLabel* m_movieCaption = nullptr;
    QLabel* m_movieSize = nullptr;
};

} // namespace sc
