// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QRadioButton;
class QToolButton;

namespace sc {

class TGaugePick;

// The pages of the audio editor's "Volume", "Silence" and "Options" popups.
// A page is filled when its popup opens and read when it closes; only
// "Apply" (applied() true) makes the editor run the chosen operation.

class TVolumeFrame : public QWidget {
    Q_OBJECT
public:
    explicit TVolumeFrame(QWidget* parent = nullptr);
    bool applied() const { return m_applied; }
    bool normalize() const;
    int percent() const;
    QRadioButton* adjustButton() const { return m_adjust; }
    QRadioButton* normalizeButton() const { return m_normalize; }
    TGaugePick* percentGauge() const { return m_percent; }
    QToolButton* applyButton() const { return m_apply; }

signals:
    void closeRequested();

private:
    QRadioButton* m_adjust;
    QRadioButton* m_normalize;
    TGaugePick* m_percent;
    QToolButton* m_apply;
    bool m_applied = false;
};

class TSilenceFrame : public QWidget {
    Q_OBJECT
public:
    // "Null signal" is offered only for a selection.
    TSilenceFrame(bool hasSelection, QWidget* parent = nullptr);
    bool applied() const { return m_applied; }
    bool nullSignal() const;
    // Seconds of silence to insert (0 when blank), at most 30.
    double seconds() const;
    QRadioButton* insertButton() const { return m_insert; }
    QRadioButton* nullButton() const { return m_null; }
    QDoubleSpinBox* secondsEdit() const { return m_seconds; }
    // Apply: also what Enter in the seconds does.
    void apply();

signals:
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRadioButton* m_insert;
    QRadioButton* m_null;
    QDoubleSpinBox* m_seconds;
    bool m_applied = false;
};

class TEditOptionsFrame : public QWidget {
    Q_OBJECT
public:
    TEditOptionsFrame(bool restoreCursor, QWidget* parent = nullptr);
    bool restoreCursor() const;
    // Where the shared recording device page goes.
    QWidget* devicePanel() const { return m_panel; }

private:
    QCheckBox* m_restore;
    QWidget* m_panel;
};

} // namespace sc
