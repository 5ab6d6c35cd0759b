// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

namespace sc {

// A check box drawn with the program's own pictures. A press with any mouse
// button toggles it and raises clicked() at once (not on the release).
class TKCheckbox : public QWidget {
    Q_OBJECT

public:
    explicit TKCheckbox(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    bool checked() const { return m_checked; }
    void setChecked(bool checked);

    QSize sizeHint() const override;

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString m_caption = QStringLiteral("My Checkbox");
    bool m_checked = false;
};

// A radio button; the radio buttons with the same parent form one group. A
// press checks it (also when it is checked already) and raises clicked().
class TKRadioButton : public QWidget {
    Q_OBJECT

public:
    explicit TKRadioButton(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    bool checked() const { return m_checked; }
    // Checking one unchecks the others of its group first.
    void setChecked(bool checked);

    QSize sizeHint() const override;

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString m_caption = QStringLiteral("My radiobutton");
    bool m_checked = false;
};

// A flat push button in three tones of the button face. clicked() comes on a
// release over the button. tag() carries a result for the dialogs.
class TKFlatButton : public QWidget {
    Q_OBJECT

public:
    explicit TKFlatButton(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool isPressed() const { return m_pressed; }
    bool isHot() const { return m_hot; }

    QSize sizeHint() const override;

public slots:
    // As a click with the mouse: raises clicked() when enabled.
    void click();

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_caption = QStringLiteral("My button");
    int m_tag = 0;
    bool m_pressed = false;
    bool m_hot = false;
};

// The button-face colour p per cent of the way towards white, or towards
// black, each channel by integer multiply-divide.
QColor lightenedPercent(const QColor& colour, int percent);
QColor darkenedPercent(const QColor& colour, int percent);

} // namespace sc
