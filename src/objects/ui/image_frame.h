// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace sc {

class TGaugePick;
class TKCheckbox;
class TKImage;
class TToolBtn;

// The properties page of an image: colour-key transparency and its
// tolerance (only for opaque pictures) and the opacity in percent. Every
// change goes into the image at once.
class TIFrame : public TFrame {
    Q_OBJECT

public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 104;

    explicit TIFrame(QWidget* parent = nullptr);
    static TIFrame* showInPopup(TPopupWindow& host, TKImage& image);

    // What the controls do (not while loading).
    void transparentClicked();
    void toleranceChanged(int value);
    void opacityChanged(int percent);

    TKCheckbox* ckTransparent = nullptr;
    TGaugePick* gpTolerance = nullptr;
    TGaugePick* gpOpacity = nullptr;

private:
    void load();
    TKImage* m_image = nullptr;
};

// The property frame of the current image: its name, the position page,
// loading another picture, the properties page, reset, flips and turns.
// Flips, turns and the properties page are off for an animated GIF.
class TImageForm : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 30;

    explicit TImageForm(QWidget* parent = nullptr);
    ~TImageForm() override;

    static TImageForm* createFor(QWidget* panel, TKImage& image);
    void setImage(TKImage* image);
    TKImage* image() const { return m_image; }
    TIFrame* propertiesPage() const { return m_page.data(); }
    // The buttons' states for the image.
    void updateButtons();

    // "Reset to original"; false (and a message) when the work file cannot
    // be read.
    bool resetToOriginal();
    // Asks before replacing the picture, then asks for a new one.
    void loadClicked();

    QLineEdit* edName = nullptr;
    TPopupForm* pfPosition = nullptr;
    TToolBtn* btLoad = nullptr;
    TPopupForm* pfImage = nullptr;
    TToolBtn* btReset = nullptr;
    TToolBtn* btFlipH = nullptr;
    TToolBtn* btFlipV = nullptr;
    TToolBtn* btRotate90Left = nullptr;
    TToolBtn* btRotate90Right = nullptr;

signals:
    void projectModified();
    void timelineRefreshRequested();
    void thumbnailsChanged();
    // The author wants another picture for the image (the editor asks for
    // it from the image's source).
    void pictureRequested(TKImage* image);

private:
    void changed();
    void markModified();

    TKImage* m_image = nullptr;
    QPointer<TIFrame> m_page;
    bool m_loading = false;
};

} // namespace sc
