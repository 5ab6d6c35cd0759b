// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"
#include "objects/text_object.h"

#include <QImage>
#include <QPointer>
#include <functional>

class QFrame;

namespace sc {

class TColorBtn;
class TGaugePick;
class TGradientsFrame;
class TKCheckbox;
class TToolBtn;

// The popup page that edits the box behind a text: border colour and
// thickness, padding, one fill colour or a vertical two-colour gradient,
// opacity and drop shadow, with a live preview on its preset button, which
// opens the gradient presets. The page does not know the object: every
// change reports all eight values to the owner's callback. One page exists
// at a time; the owner frees it when its popup closes, after reading the
// apply-to-all box.
class TBG2Frame : public TFrame {
    Q_OBJECT

public:
    using ChangeCallback = std::function<void(const TKTextBox& box)>;
    static constexpr int kWidth = 230;
    static constexpr int kHeight = 240;

    explicit TBG2Frame(QWidget* parent = nullptr);
    ~TBG2Frame() override;

    // Makes the one page in the host popup with the box's values; without an
    // apply-to-all caption the page ends above its separator and shows no
    // check box.
    static TBG2Frame* showInPopup(TPopupWindow& host, const TKTextBox& box, ChangeCallback onChange,
                                  const QString& applyAllCaption);
    static TBG2Frame* instance();
    static void freeInstance();

    // The values as the page reports them. The opacity is the stored one
    // until the author moves its gauge, so that showing it in whole percent
    // does not change it.
    TKTextBox values() const;
    bool applyToAll() const;
    const QImage& previewPicture() const { return m_preview; }
    // A picked preset pair: the two fills; the gradient goes on when they
    // differ.
    void applyPreset(QRgb top, QRgb bottom);

    // Opacity 0..255 as shown (rounded percent), and a percent as reported.
    static int opacityToPercent(int opacity);
    static int percentToOpacity(int percent);

    TColorBtn* cpLineColor = nullptr;
    TGaugePick* gbLineSize = nullptr;
    TGaugePick* gbPadding = nullptr;
    TColorBtn* cpFillColor1 = nullptr;
    TToolBtn* btGradient = nullptr;
    TColorBtn* cpFillColor2 = nullptr;
    TGaugePick* gbOpacity = nullptr;
    TKCheckbox* ckShadow = nullptr;
    TPopupForm* pfPreset = nullptr;
    QFrame* shapeLine = nullptr;
    TKCheckbox* ckApplyAll = nullptr;

public slots:
    void onLineSizeChange(int& position);
    void onPaddingChange(int& position);
    void onOpacityChange(int& position);
    void onColourSelected();
    void onGradientClick();
    void onShadowClick();
    void onPresetOpen(TPopupWindow* popup);
    void onPresetClose(TPopupWindow* popup);

private:
    void load(const TKTextBox& box);
    void report();
    void report(const TKTextBox& box);
    void drawPreview();
    void drawPreview(const TKTextBox& box, int alpha);

    ChangeCallback m_onChange;
    int m_opacity = 255;
    QImage m_preview;
    QPointer<TGradientsFrame> m_presets;
};

} // namespace sc
