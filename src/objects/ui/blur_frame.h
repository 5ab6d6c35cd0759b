// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace sc {

class TGaugePick;
class TKBlur;
class TKCheckbox;

// The radius page of a blur area: the strength 1..4 and the apply-to-all
// box its owner reads when the popup closes. A change goes into the blur at
// once, re-blurs the scene and becomes the last used radius.
class TBlurOFrame : public TFrame {
    Q_OBJECT

public:
    static constexpr int kWidth = 149;
    static constexpr int kHeight = 94;

    explicit TBlurOFrame(QWidget* parent = nullptr);
    static TBlurOFrame* showInPopup(TPopupWindow& host, TKBlur& blur);

    bool applyToAll() const;
    // What a move of the gauge does (not while loading).
    void radiusChanged(int position);

    TGaugePick* gpRadius = nullptr;
    TKCheckbox* ckApplyToAll = nullptr;

private:
    TKBlur* m_blur = nullptr;
};

// The property frame of the current blur area: its name, the position page
// and the radius popup.
class TBlurFrame : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 30;

    explicit TBlurFrame(QWidget* parent = nullptr);
    ~TBlurFrame() override;

    static TBlurFrame* createFor(QWidget* panel, TKBlur& blur);
    void setBlur(TKBlur* blur);
    TKBlur* blur() const { return m_blur; }
    TBlurOFrame* radiusPage() const { return m_radiusPage.data(); }

    // Gives the source's radius to every blur area of its project that
    // differs, inside the progress window; false when cancelled or off a
    // project.
    static bool applyRadiusToAll(TKBlur& source);

    QLineEdit* edName = nullptr;
    TPopupForm* pfPosition = nullptr;
    TPopupForm* pfRadius = nullptr;

signals:
    void projectModified();
    void timelineRefreshRequested();
    void thumbnailsChanged();

private:
    void onRadiusActivate(TPopupWindow* popup);
    void onRadiusDeactivate();
    void markModified();

    TKBlur* m_blur = nullptr;
    QPointer<TBlurOFrame> m_radiusPage;
    bool m_loading = false;
};

// Blurs the scene's background again with its blur areas as they are now
// and repaints the canvas.
void refreshSceneBlurs(TKBlur& blur);

} // namespace sc
