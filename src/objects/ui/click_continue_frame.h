// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "common/ui/popup_button.h"

#include <QFont>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace sc {

class TColorBtn;
class TGaugePick;
class TKBase;
class TKCheckbox;
class TKContinueButtonOwner;
class TToolBtn;

// The "Click to Continue" popup page of balloons and notes: switches the
// continue button on and edits its caption, mode (a button on the object or
// a band above or below the movie), colours, band opacities and font. Every
// change acts on the object at once, repaints the canvas, marks the project
// modified and, except the switch and the caption, becomes the last used
// value of the settings.
class TClickContinueFrame : public TFrame {
    Q_OBJECT

public:
    static constexpr int kWidth = 215;
    static constexpr int kHeight = 219;

    explicit TClickContinueFrame(QWidget* parent = nullptr);
    ~TClickContinueFrame() override;

    // The one page: made in the host popup for the object, which sizes
    // itself to it. The owner frees it (freeInstance) when its popup closes,
    // after reading applyToAll().
    static TClickContinueFrame* showFor(TPopupWindow& host, TKBase& object);
    static TClickContinueFrame* instance();
    static void freeInstance();

    // Fills the page from the object without changing it.
    void load(TKBase& object);
    TKBase* object() const { return m_object; }
    bool applyToAll() const;

    // The font dialog's answer: name, size, style and colour.
    void applyFont(const QFont& font, TColor colour);

    TKCheckbox* ckCTC = nullptr;
    QLabel* lbInfo = nullptr;
    QWidget* panel = nullptr;
    QLineEdit* edCaption = nullptr;
    TToolBtn* btText = nullptr;
    QComboBox* cbMode = nullptr;
    QStackedWidget* pageControl = nullptr;
    TColorBtn* cpBorderColor = nullptr;
    TColorBtn* cpFillColor = nullptr;
    TColorBtn* cpFillColor1 = nullptr;
    TGaugePick* gpFillAlpha1 = nullptr;
    TColorBtn* cpFillColor2 = nullptr;
    TGaugePick* gpFillAlpha2 = nullptr;
    TColorBtn* cpTextColor = nullptr;
    TToolBtn* btFont = nullptr;
    TKCheckbox* ckApplyToAll = nullptr;

signals:
    // The continue switch changed: the timeline shows the pause.
    void timelineRefreshRequested();

public slots:
    void onCkCTCClicked();
    void onEdCaptionEdited();
    void onCbModeChanged();
    void onBtTextClicked();
    void onCpBorderColorSelected();
    void onCpFillColorSelected();
    void onCpTextColorSelected();
    void onCpFillColor1Selected();
    void onCpFillColor2Selected();
    void onGpFillAlpha1Changed(int& position);
    void onGpFillAlpha2Changed(int& position);
    // Opens the font dialog and applies its answer.
    void onBtFontClicked();

private:
    TKContinueButtonOwner* owner() const;
    void updateView();
    // The canvas repaints and the project is modified.
    void objectChanged();

    TKBase* m_object = nullptr;
};

} // namespace sc
