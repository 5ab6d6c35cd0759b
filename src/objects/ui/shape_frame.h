// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace sc {

class TBG1Frame;
class TKShape;
struct TLineFillValues;

// The property frame of the current shape: the type's icon, its name, and
// the position and style popups. The style popup holds the line/fill page
// with the "Fill outer area" box; every change goes into the shape at once
// and becomes the last used shape style. With its apply-to-all box checked
// the style goes to every shape of the same type in the project as the
// popup closes.
class TShapeForm : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 30;

    explicit TShapeForm(QWidget* parent = nullptr);
    ~TShapeForm() override;

    // Frees the panel's controls and makes the frame in it for the shape.
    static TShapeForm* createFor(QWidget* panel, TKShape& shape);
    // Shows the shape's values without changing it.
    void setShape(TKShape* shape);
    TKShape* shape() const { return m_shape; }
    // The open style page, if any.
    TBG1Frame* stylePage() const;

    // Copies the source's style to every top-level shape of its type in its
    // project that differs, inside the progress window; false when
    // cancelled or when the shape belongs to no project.
    static bool applyStyleToAll(TKShape& source);

    QLabel* imType = nullptr;
    QLineEdit* edName = nullptr;
    TPopupForm* pfPosition = nullptr;
    TPopupForm* pfBack = nullptr;

signals:
    // The project of the shape changed (also told to the project itself).
    void projectModified();
    // Thumbnails of scenes the apply-to-all step changed must be rendered.
    void thumbnailsChanged();

private:
    void onStyleActivate(TPopupWindow* popup);
    void onStyleDeactivate();
    void onStyleChange(const TLineFillValues& values);
    void onFillOuterAreaClicked(bool on);
    void styleChanged();
    void markModified();

    TKShape* m_shape = nullptr;
    QPointer<TBG1Frame> m_stylePage;
    bool m_loading = false;
};

} // namespace sc
