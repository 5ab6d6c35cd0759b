// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <vector>

class QMenu;
class QAction;

namespace sc {

// Kinds of toolbar buttons.
enum TKToolbarKind : uint8_t {
    kToolbarCommand = 0, // pops back up, raises buttonClick
    kToolbarMenu = 1,    // its menu opens on the press
    kToolbarTool = 2,    // stays down until another button is pressed
};

struct TKToolbarBtn {
    // The glyph's index in the image list and the button's identifier; a
    // tool with variants takes the tag of the variant chosen.
    int tag = 0;
    bool down = false;
    bool enabled = true;
    uint8_t kind = kToolbarCommand;
    QMenu* menu = nullptr; // not owned
    QString hint;
};

// A vertical bar of equally tall glyph buttons. A button's menu opens when it
// is held for 140 ms, pressed with the right button, or at once for a menu
// button.
class TKToolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMenuDelayMs = 140;

    explicit TKToolbar(QWidget* parent = nullptr);
    ~TKToolbar() override;

    // The glyphs by tag; not owned.
    void setImages(const std::vector<QImage>* images);

    // Appends a button. A menu of a button other than a menu button is a
    // menu of variants: its items get the tags tag + 0, tag + 1, ..., act as
    // radio items, and choosing one gives the button that tag.
    void addButton(int tag, uint8_t kind, QMenu* menu, const QString& hint);
    int buttonCount() const { return int(m_buttons.size()); }
    const TKToolbarBtn& button(int index) const { return m_buttons[size_t(index)]; }

    bool getButtonEnabled(int index) const;
    void setButtonEnabled(int index, bool value);
    // The hint shown when the mouse rests on the button.
    void setButtonHint(int index, const QString& hint);
    // The tag of the first button that is down; -1 when none.
    int getDownTag() const;
    // Puts down exactly the buttons of that tag (-1 releases all).
    void setDownTag(int tag);
    void setButtonTag(int index, int tag);

    int hotIndex() const { return m_hotIndex; }
    int pressedIndex() const { return m_pressedIndex; }
    int slotHeight() const;
    // The button at y; -1 when the bar has no button.
    int indexAt(int y) const;

public slots:
    // Picks the variant of a variant-menu item.
    void chooseVariant(QAction* item);

signals:
    void buttonClick(int tag);
    void buttonDown(int tag);
    // A button's menu was popped up at a point of the screen.
    void menuShown(QMenu* menu, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Shows the menu; the bar calls this for every menu it opens.
    virtual void popupMenu(QMenu* menu, const QPoint& globalPos);

private:
    bool hitTest(int y);
    void menuTimerFired();
    const QImage* glyphOf(int tag) const;

    std::vector<TKToolbarBtn> m_buttons;
    const std::vector<QImage>* m_images = nullptr;
    int m_hotIndex = -1;
    int m_pressedIndex = -1;
    QTimer m_menuTimer;
};

} // namespace sc
