// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QScrollBar;

namespace sc {

// A modal window that shows one picture at full size inside a 5-pixel
// margin; the author pans it by dragging it or with the scroll bars.
class TImgViewForm : public QDialog {
    Q_OBJECT

public:
    TImgViewForm(const QString& caption, const QImage& picture, QWidget* parent = nullptr);

    // The picture of a file: a stored ".sc51" picture or any picture file;
    // a null image when it cannot be read.
    static QImage loadViewedPicture(const QString& fileName);

    // What the window shows inside its frame: the panel and both bars.
    QWidget* client() const { return m_client; }
    QWidget* panel() const { return m_panel; }
    QLabel* picture() const { return m_picture; }
    QScrollBar* horizontalBar() const { return m_horizontal; }
    QScrollBar* verticalBar() const { return m_vertical; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateRanges();
    void placePicture();

    QWidget* m_client = nullptr;
    QWidget* m_panel = nullptr;
    QLabel* m_picture = nullptr;
    QScrollBar* m_horizontal = nullptr;
    QScrollBar* m_vertical = nullptr;
    QSize m_size;
    bool m_dragging = false;
    QPoint m_pressed;
    QPoint m_pressedPositions;
};

// Shows the picture of the file in the viewer, titled " " + caption; false
// (nothing shown) when the file cannot be read.
bool executeImageViewer(const QString& caption, const QString& fileName, QWidget* parent = nullptr);

} // namespace sc
