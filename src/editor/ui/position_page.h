// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/object_alignment.h"
#include "editor/ui/page_controls.h"
#include "editor/ui/scene_pages.h"

#include <QWidget>

class QLabel;
class QSpinBox;
class QToolButton;

namespace sc {

class TGaugePick;
class TKBase;
class TKSlide;

// The position page of one object: its place and size shown against the
// recording or the project, its rotations and scale, alignment to the scene
// and copying a value to every object of its kind.
class TPositionFrame : public QWidget {
    Q_OBJECT

public:
    enum Location { kLeft = 1, kTop, kWidth, kHeight };
    enum Value { kRotationX = 1, kRotationY, kRotationZ, kScale };

    explicit TPositionFrame(TKBase& object, QWidget* parent = nullptr);

    QSpinBox* edit(Location location) const { return m_edits[location - 1]; }
    TGaugePick* gauge(Value value) const { return m_gauges[value - 1]; }
    QLabel* caption(Value value) const { return m_captions[value - 1]; }
    bool changed() const { return m_changed; }

    void setGauge(Value value, int position);
    void resetValue(Value value);
    // Puts the edit back to the value it had when the page opened.
    void resetLocation(Location location);
    void resetAll();
    void align(TKAlign align);
    // Every object of the same kind in the project takes the value; false
    // when progress stopped the run.
    bool applyToAll(Value value, const TKApplyProgress& progress = {});
    bool applyToAll(Location location, const TKApplyProgress& progress = {});

private:
    void load();
    void write();
    void showCaptions();
    template <class Copy> bool forSameKind(const TKApplyProgress& progress, Copy copy);
    // Runs an apply-to-all as a job, then repaints the canvas.
    void applyToAllInJob(const TKApplyToAllWork& work);

    TKBase& m_object;
    QSpinBox* m_edits[4] = {};
    int m_opened[4] = {};
    TGaugePick* m_gauges[4] = {};
    QLabel* m_captions[4] = {};
    bool m_loading = false;
    bool m_changed = false;
};

// The alignment toolbar of a selection of several objects.
class TSelectForm : public QWidget {
    Q_OBJECT

public:
    explicit TSelectForm(TKSlide& slide, QWidget* parent = nullptr);
    QToolButton* alignToSceneButton() const { return m_toScene; }
    QToolButton* alignButton(TKAlign align) const { return m_buttons[int(align) - 1]; }

private:
    TKSlide& m_slide;
    QToolButton* m_toScene = nullptr;
    QToolButton* m_buttons[6] = {};
};

// Plugs the position page into the objects' property frames.
void installPositionPage();

} // namespace sc
