// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace sc {

// A flat glyph button with an optional caption: a push button, a toggle
// (grouped) or one of a radio group made of the grouped buttons of the same
// parent. The right mouse button does nothing; clicked() comes from the
// release, wherever it happens.
class TToolBtn : public QWidget {
    Q_OBJECT

public:
    explicit TToolBtn(QWidget* parent = nullptr);

    QImage glyph() const { return m_glyph; }
    void setGlyph(const QImage& image);
    QImage hotGlyph() const { return m_hotGlyph; }
    void setHotGlyph(const QImage& image);
    QImage disableGlyph() const { return m_disableGlyph; }
    void setDisableGlyph(const QImage& image);
    bool down() const { return m_down; }
    // Going down in a group releases the other grouped buttons of the parent.
    void setDown(bool down);
    bool grouped() const { return m_grouped; }
    void setGrouped(bool value) { m_grouped = value; }
    bool allowAllUp() const { return m_allowAllUp; }
    void setAllowAllUp(bool value) { m_allowAllUp = value; }
    bool ultraFlat() const { return m_ultraFlat; }
    void setUltraFlat(bool value);
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    bool isHot() const { return m_hot; }

    // The caption as painted, cut to end in "..." when it does not fit.
    QString shownCaption() const;

signals:
    void clicked();
    void pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // From the hot look on: glyph and caption.
    void paintFace(QPainter& painter, bool drawBackground);
    void releaseSiblings();

private:
    QImage m_glyph;
    QImage m_hotGlyph;
    QImage m_disableGlyph;
    bool m_down = false;
    bool m_grouped = true;
    bool m_allowAllUp = true;
    bool m_ultraFlat = false;
    bool m_hot = false;
    QString m_caption;
};

// A tool button whose down state is a solid selection, as in a list, with an
// optional small mark at the top right.
class TToolBtnEx : public TToolBtn {
    Q_OBJECT

public:
    explicit TToolBtnEx(QWidget* parent = nullptr);

    bool marked() const { return m_marked; }
    void setMarked(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_marked = false;
};

} // namespace sc
