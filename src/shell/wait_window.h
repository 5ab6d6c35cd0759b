// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/audio_spectrum.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

namespace sc {

// Width of the progress stripe of a panel `panelWidth` wide: from + percent
// × (to − from) / 100 per cent of the panel, in integer arithmetic.
int waitStripeWidth(int from, int to, int percent, int panelWidth);

// The small window long operations show while they work without the
// progress window: "Working hard ..." over a stripe that grows with the
// progress. While it is up, every other window of the program is disabled.
class TWaitForm : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 161;
    static constexpr int kHeight = 21;

    // Shows the window at once (painted before this returns) and disables
    // the other windows. Placed left of the anchor (the main window's help
    // button) when that is visible, else centred on the screen with the
    // raised look. An empty text keeps "Working hard ...".
    static TWaitForm* start(const QString& text = {}, QWidget* anchor = nullptr);

    void setText(const QString& text);
    void setProgress(int from, int to, int percent);
    // Enables the windows start() disabled; the caller then frees the form.
    void finish();

    QString text() const;
    int stripeWidth() const;
    bool raisedLook() const { return m_raised; }
    QWidget* panel() const { return m_panel; }

private:
    TWaitForm();
    void repaintNow();

    QWidget* m_panel = nullptr;
    QWidget* m_stripe = nullptr;
    QLabel* m_info = nullptr;
    bool m_raised = false;
    std::vector<QPointer<QWidget>> m_disabled;
};

// The wait window as the model's long edits use it: start() opens the one
// program-wide form, finish() closes and frees it.
class ShellWaitWindow : public WaitWindow {
public:
    // The anchor of the form; may be null.
    explicit ShellWaitWindow(QWidget* anchor = nullptr) : m_anchor(anchor) {}
    ~ShellWaitWindow() override;

    void start() override;
    void setProgress(int from, int to, int percent) override;
    void finish() override;
    TWaitForm* form() const { return m_form; }

private:
    QPointer<QWidget> m_anchor;
    QPointer<TWaitForm> m_form;
};

} // namespace sc
