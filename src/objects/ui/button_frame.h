// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "objects/ui/interactive_frame.h"

namespace sc {

class TColorBtn;
class TKButton;
class TToolBtn;

// The property frame of the current button: its name, position, style
// (style, colour and glyph), caption editing and colour, and while the
// scene edits one of the button's events that event's action.
class TButtonFrame : public TInteractiveFrame {
    Q_OBJECT
public:
    explicit TButtonFrame(QWidget* parent = nullptr);
    ~TButtonFrame() override;
    static TButtonFrame* createFor(QWidget* panel, TKButton& button);
    void setButton(TKButton* button);
    TKButton* button() const { return m_button; }

    TPopupForm* pfStyle = nullptr;
    TToolBtn* btTextEdit = nullptr;
    TColorBtn* btFontColor = nullptr;

protected:
    TKBase* object() const override;
    bool showsEvent(int e) const override { return e == 1 || e == 3; }

private:
    void styleClosed();

    TKButton* m_button = nullptr;
};

} // namespace sc
