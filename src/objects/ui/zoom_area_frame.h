// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace sc {

class TColorBtn;
class TGaugePick;
class TKCheckbox;
class TKZoomArea;
class TToolBtn;

// The "Style" page of a zoom area: border colour and width, outer (dimming)
// colour and opacity, glow and its colour, cover and its colour, and the
// apply-to-all box read when the popup closes. Every change goes into the
// zoom area at once.
class TZoomBackFrame : public TFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 164;
    static constexpr int kHeight = 194;

    explicit TZoomBackFrame(QWidget* parent = nullptr);
    // Makes the page in the popup for the zoom area and loads it.
    static TZoomBackFrame* showInPopup(TPopupWindow& host, TKZoomArea& zoom);
    bool applyToAll() const;

    TColorBtn* clbBorderColor = nullptr;
    TGaugePick* gpBorderSize = nullptr;
    TColorBtn* clbOuterColor = nullptr;
    TGaugePick* gpOuterOpacity = nullptr;
    TKCheckbox* ckGlow = nullptr;
    TColorBtn* clbGlowColor = nullptr;
    TKCheckbox* ckSourceCover = nullptr;
    TColorBtn* clbSourceColor = nullptr;
    TKCheckbox* ckApplyAll = nullptr;

signals:
    // The zoom area changed; the project is to be marked modified.
    void changed();

private:
    void load();
    // A change of size: the picture is rebuilt about its old centre.
    void resized();
    void repaintAndTell();

    TKZoomArea* m_zoom = nullptr;
};

// The property frame of the current zoom area: its name, the position and
// style popups, the source picker and the live toggle.
class TZoomAreaFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 636;
    static constexpr int kHeight = 30;

    explicit TZoomAreaFrame(QWidget* parent = nullptr);
    ~TZoomAreaFrame() override;

    // Frees the panel's controls and makes the frame in it for the zone.
    static TZoomAreaFrame* createFor(QWidget* panel, TKZoomArea& zoom);
    void setZoom(TKZoomArea* zoom);
    TKZoomArea* zoom() const { return m_zoom; }
    TZoomBackFrame* stylePage() const { return m_stylePage.data(); }

    // Copies the style, cover and cover colour of the source to every other
    // zoom area of its project, inside the progress window; live mode stays.
    static bool applyStyleToAll(TKZoomArea& source);

    // Runs the source picker for the zoom area; true when the source changed.
    bool pickSource();
    // Live mode from the button's state.
    void liveToggled(bool down);

    QLabel* imZoom = nullptr;
    QLineEdit* edName = nullptr;
    TPopupForm* pfPosition = nullptr;
    TToolBtn* btSource = nullptr;
    TPopupForm* pfStyle = nullptr;
    TToolBtn* btLive = nullptr;

signals:
    void projectModified();
    void timelineRefreshRequested();
    void thumbnailsChanged();

private:
    void onStyleActivate(TPopupWindow* popup);
    void onStyleDeactivate();
    void markModified();

    TKZoomArea* m_zoom = nullptr;
    QPointer<TZoomBackFrame> m_stylePage;
    bool m_loading = false;
};

} // namespace sc
