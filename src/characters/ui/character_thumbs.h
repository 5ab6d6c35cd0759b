// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QScrollBar;

namespace sc {

// One clip of a thumbnail grid: its name under the model's animation folder
// (without extension, "States\A\Actions\<category>\<clip>"), its cell and
// its picture.
struct TKCharacterThumbItem {
    std::string name;
    QRect rect;
    QImage picture;
};

struct TKCharacterThumbCategory {
    std::string caption;
    int y = 0;
};

// The clips of one folder of one model, laid out in four columns under
// their category headers.
class TKCharacterThumbsDir {
public:
    // Reads the folder (relative to the model's animation folder, ending
    // with a backslash) of the model in the characters folder.
    void load(const std::filesystem::path& charactersFolder, const std::string& model,
              const std::string& folder);
    const std::string& model() const { return m_model; }
    const std::string& folder() const { return m_folder; }
    const std::vector<TKCharacterThumbItem>& items() const { return m_items; }
    const std::vector<TKCharacterThumbCategory>& categories() const { return m_categories; }

private:
    std::string m_model, m_folder;
    std::vector<TKCharacterThumbItem> m_items;
    std::vector<TKCharacterThumbCategory> m_categories;
};

// The dirs loaded so far: a model's folder is read once.
class TKCharacterThumbsDepot {
public:
    explicit TKCharacterThumbsDepot(std::filesystem::path charactersFolder)
        : m_folder(std::move(charactersFolder)) {}
    TKCharacterThumbsDir* getDir(const std::string& model, const std::string& folder);
    int count() const { return int(m_dirs.size()); }

private:
    std::filesystem::path m_folder;
    std::vector<std::unique_ptr<TKCharacterThumbsDir>> m_dirs;
};

// The picture of a clip in its cell: the clip's own PNG when there is one,
// else a drawn stand-in with its caption.
QImage loadAnimationThumbnail(const std::filesystem::path& pngFile, const std::string& caption);

// The grid of thumbnails: a press selects the cell under it (or none).
class TCharacterThumbListFrame : public QWidget {
    Q_OBJECT

public:
    explicit TCharacterThumbListFrame(QWidget* parent = nullptr);
    void setDir(TKCharacterThumbsDir* dir, const std::string& model);
    TKCharacterThumbsDir* dir() const { return m_dir; }
    int selected() const { return m_selected; }
    // No event.
    void setSelected(int index);
    std::string selectedName() const;
    // The cell under a point of the frame (-1 none).
    int itemAt(QPoint at) const;
    void pressAt(QPoint at);
    QImage render() const;

signals:
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateScrollRange();
    TKCharacterThumbsDir* m_dir = nullptr;
    std::string m_model;
    int m_selected = -1;
    QScrollBar* m_bar = nullptr;
};

} // namespace sc
