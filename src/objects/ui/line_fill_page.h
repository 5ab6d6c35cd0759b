// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"

#include <cstdint>
#include <functional>

class QFrame;

namespace sc {

class TColorBtn;
class TGaugePick;
class TKCheckbox;
class TToolBtn;

// The line and fill values the page reports: colours are opaque ARGB, the
// opacity is an alpha (0..255).
struct TLineFillValues {
    uint32_t borderColor = 0xFF000000;
    int32_t lineSize = 0;
    int32_t opacity = 0;
    uint32_t fillColor = 0xFF000000;
};

// The "Style" popup page of shapes and click zones: border colour and width,
// fill colour and opacity, an optional erase button and "Fill outer area"
// box, and the apply-to-all box the owner reads when its popup closes. The
// page does not know the object: every change is reported through the
// callback with all four values. The stored opacity is reported unchanged
// until the opacity gauge moves, so that a value the percent gauge cannot
// show exactly does not drift.
class TBG1Frame : public TFrame {
    Q_OBJECT

public:
    static constexpr int kWidth = 162;
    static constexpr int kHeight = 124;

    using Callback = std::function<void(const TLineFillValues&)>;

    explicit TBG1Frame(QWidget* parent = nullptr);

    // Makes the page in the host popup with the values (the host takes its
    // size). An empty applyCaption cuts the apply-to-all box off the page.
    static TBG1Frame* showInPopup(TPopupWindow& host, const QString& applyCaption, bool showErase,
                                  Callback callback, const TLineFillValues& values);
    // Shows the "Fill outer area" box with the flag.
    void showFillOuterArea(bool on);

    TLineFillValues values() const;
    bool applyToAll() const;
    bool fillOuterArea() const;

    TColorBtn* cpLineColor = nullptr;
    TGaugePick* gbLineSize = nullptr;
    TColorBtn* cpFillColor = nullptr;
    TGaugePick* gbOpacity = nullptr;
    TToolBtn* btErase = nullptr;
    TKCheckbox* ckFillOuterArea = nullptr;
    QFrame* shapeLine = nullptr;
    TKCheckbox* ckApplyAll = nullptr;

signals:
    // The "Fill outer area" box was clicked.
    void fillOuterAreaClicked(bool on);

private:
    void load(const TLineFillValues& values);
    void report();
    void onOpacityChange(int& position);
    void onErase();

    Callback m_callback;
    int32_t m_opacity = 0;
};

} // namespace sc
