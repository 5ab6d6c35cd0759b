// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

class QEventLoop;
class QLabel;

namespace sc {

class TKFlatButton;

// Cuts a picture out of the screen: the whole desktop is frozen into a
// grey, darkened copy over which the author drags a rectangle that shows in
// its true colours with a red outline; it can then be moved and resized at
// its edges and corners, or, with a fixed size, only moved.
class TTakeShotForm : public QWidget {
    Q_OBJECT

public:
    // screen: the frozen desktop (Format_ARGB32); desktop is where it lies.
    TTakeShotForm(const QImage& screen, const QRect& desktop, QSize fixedSize = {},
                  QWidget* parent = nullptr);
    ~TTakeShotForm() override;

    // Copies the desktop and runs the picker; true on OK with picture set to
    // the selection (alpha 255), false on Cancel or Esc. A positive width
    // and height ask for a selection of that fixed size, which is refused
    // (false) when it is larger than the desktop.
    static bool takeShot(QImage& picture, int width = 0, int height = 0);

    // Runs the picker over this form until OK or Cancel.
    bool exec();
    void ok();
    void cancel();

    bool hasSelection() const { return m_selected; }
    QRect selection() const { return m_rect; }
    bool resizable() const { return m_resizable; }
    TKFlatButton* okButton() const { return m_ok; }
    QImage result() const { return m_result; }
    // The grey, darkened copy the picker shows.
    const QImage& shownPicture() const { return m_grey; }

    // Turns a picture grey and 70 levels darker.
    static QImage greyedAndDarkened(const QImage& screen);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void selectionChanged();
    void finish(int tag);

    QImage m_screen;
    QImage m_grey;
    bool m_selected = false;
    bool m_tracking = false; // the image's Tag: a selection exists or is dragged
    bool m_resizable = true;
    int m_mode = 0;
    QPoint m_start{-1, -1};
    QPoint m_press;
    QRect m_pressRect;
    QRect m_rect;
    int m_tag = 0;
    QImage m_result;
    QEventLoop* m_loop = nullptr;

    QWidget* m_bar = nullptr;
    TKFlatButton* m_ok = nullptr;
    TKFlatButton* m_cancel = nullptr;
    QLabel* m_info = nullptr;
};

} // namespace sc
