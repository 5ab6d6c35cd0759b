// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

namespace sc {

class Translator;

// A property page. Its tag is 1 while it loads the edited values (its change
// handlers then do nothing) and while it needs its popup to stay open
// although the popup lost the focus (for instance while it shows a dialog).
class TFrame : public QWidget {
    Q_OBJECT

public:
    explicit TFrame(QWidget* parent = nullptr) : QWidget(parent) {}
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

private:
    int m_tag = 0;
};

// The borderless window a popup button opens: a dark frame 2 pixels wide
// round the page its owner puts into it. It cannot be closed by the user
// (Alt+F4 and close requests are refused); it closes when the focus goes to
// a window that is neither the popup nor one it owns (the drop-down of a
// colour button on its page, a dialog opened from the page).
class TPopupWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBorder = 2;

    explicit TPopupWindow(QWidget* owner);

    // Makes the popup the page's parent and sizes the popup to the page.
    void hostPage(QWidget* page);
    // True when a TFrame on it has tag 1.
    bool heldOpen() const;
    // True when the active window is the popup or a window it owns.
    bool ownsActiveWindow() const;
    // Raises deactivated() now for a loss of focus still waiting to be
    // reported, when the focus is still elsewhere.
    void deliverPendingDeactivation();

signals:
    void activated();
    void deactivated();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool owns(const QObject* object) const;
    void scheduleDeactivation();

    bool m_deactivationPending = false;
};

// Where a popup of `popupSize` opens for a button at `button` (screen
// coordinates) on a screen of geometry `screen`: centred under the button,
// above it when it would reach into the bottom 40 pixels, and shifted to
// stay within the screen's left and right edges.
QPoint popupPlacement(const QRect& button, const QSize& popupSize, const QRect& screen);

// The drop-down button of the property panels. A click opens an empty popup
// under the button and raises formPopupActivate, in which the owner puts its
// page into the popup; when the popup loses the focus it closes and raises
// formPopupDeactivate, in which the owner reads the page back and frees it.
class TPopupForm : public QWidget {
    Q_OBJECT

public:
    explicit TPopupForm(QWidget* parent = nullptr);
    ~TPopupForm() override;

    // The button's own enabled flag: a disabled button ignores clicks and
    // shows disableRightGlyph in place of rightGlyph.
    bool buttonEnabled() const { return m_enabled; }
    void setButtonEnabled(bool value);
    bool ultraFlat() const { return m_ultraFlat; }
    void setUltraFlat(bool value);
    QString caption() const { return m_caption; }
    // Stored with its first character in upper case.
    void setCaption(const QString& caption);
    QImage leftGlyph() const { return m_leftGlyph; }
    void setLeftGlyph(const QImage& image);
    QImage rightGlyph() const { return m_rightGlyph; }
    void setRightGlyph(const QImage& image);
    QImage disableRightGlyph() const { return m_disableRightGlyph; }
    void setDisableRightGlyph(const QImage& image);
    // Not owned; when set the caption is shown translated.
    const Translator* dictionary() const { return m_dictionary; }
    void setDictionary(const Translator* dictionary);

    // True while the popup is open, and after a close by a click on the
    // button itself until the next press releases it.
    bool down() const { return m_down; }
    bool isHot() const { return m_hot; }
    // 1 while the popup window is active.
    int tag() const { return m_tag; }
    TPopupWindow* popup() const { return m_popup; }

    // The text as painted: translated, then cut from its end to the room.
    QString shownText() const;

public slots:
    // What a mouse press on the button does.
    void press();
    // The popup's activation and loss of focus.
    void popupActivated();
    void popupDeactivated();

signals:
    void formPopupActivate(TPopupWindow* popup);
    void formPopupDeactivate(TPopupWindow* popup);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int textLeft() const;
    int textRoom() const;

    bool m_enabled = true;
    bool m_ultraFlat = false;
    bool m_down = false;
    bool m_hot = false;
    int m_tag = 0;
    QString m_caption;
    QImage m_leftGlyph;
    QImage m_rightGlyph;
    QImage m_disableRightGlyph;
    const Translator* m_dictionary = nullptr;
    TPopupWindow* m_popup = nullptr;
};

} // namespace sc
