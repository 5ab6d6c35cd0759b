// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace sc {

class TColorBtn;
class TKButton;
class TToolBtn;

// The property frame of the current button: its name, position, style
// (style, colour and glyph), caption editing and colour, and while the
// scene edits one of the button's events that event's action.
class TButtonFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 30;

    explicit TButtonFrame(QWidget* parent = nullptr);
    ~TButtonFrame() override;
    static TButtonFrame* createFor(QWidget* panel, TKButton& button);
    void setButton(TKButton* button);
    TKButton* button() const { return m_button; }
    void updateEventPage();

    QLineEdit* edName = nullptr;
    TPopupForm* pfPosition = nullptr;
    TPopupForm* pfStyle = nullptr;
    TToolBtn* btTextEdit = nullptr;
    TColorBtn* btFontColor = nullptr;
    QLabel* Label1 = nullptr;
    QWidget* paction = nullptr;
    TPopupForm* pfAction = nullptr;
    TPopupForm* pfAudio = nullptr;

signals:
    void projectModified();
    void timelineRefreshRequested();

private:
    void markModified();
    void styleClosed();

    TKButton* m_button = nullptr;
    QPointer<QWidget> m_positionPage;
    bool m_loading = false;
};

} // namespace sc
