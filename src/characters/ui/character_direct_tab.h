// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "common/math3d.h"

class QAbstractButton;
class QImage;

namespace sc {

class TKCharacter;
class TKTimeline;

// What the direction panel's tabs use of the window around them: the
// timeline of the current scene (null: nothing plays) and the canvas.
struct TCharacterDirectContext {
    TKTimeline* timeline = nullptr;
    std::function<void()> repaintCanvas;
    // The faint copy of the character where a walk would end; null: none.
    std::function<void(const QImage& picture, const TFloatRect& bounds)> showGhost;
    std::function<void()> hideGhost;
    // Milliseconds of a steady clock; tests give their own.
    std::function<int64_t()> clockMs;

    int32_t playhead() const;
    // The scene's last frame a run may reach.
    int32_t lastFrame() const;
    void refresh() const;
    int64_t nowMs() const;
};

// One track as a tab fills it: its pending span, its replace warning, the
// fit test and the clearing of a replaced range.
struct TCharacterTrackRef {
    int32_t* insertLength = nullptr;
    bool* replaceWarning = nullptr;
    std::function<bool(int32_t frame)> canInsertAt;
    std::function<void(int32_t first, int32_t last)> clearRange;
};

// What every tab of the direction panel shares: its bound character, the
// pointer-over and busy flags, the pending span on its track, the replace
// question, previews run by the timeline with the Stop button over the
// button that started them, and the red caption while something waits to
// be added.
class TCharacterDirectTab : public QWidget {
    Q_OBJECT

public:
    TCharacterDirectTab(TCharacterDirectContext& context, QWidget* parent = nullptr);
    ~TCharacterDirectTab() override;

    TKCharacter* character() const { return m_character; }
    virtual void setCharacter(TKCharacter* character);
    bool busy() const { return m_busy; }
    bool mouseInside() const { return m_mouseInside; }
    // The length Add would insert; 0 none.
    virtual int32_t pendingLength() const { return 0; }
    // Something waits to be added (the caption turns red).
    virtual bool hasPending() const { return false; }
    // The tab's help topic.
    virtual QString helpTopic() const = 0;
    // Lets go of everything at close.
    virtual void done() {}

    // Pointer notifications (tests call them; the widget's own enter and
    // leave events call them when the pointer really crossed the tab).
    void pointerEntered();
    void pointerLeft();
    // The Stop button of a running preview or recording.
    QWidget* stopButton() const { return m_stop; }
    // Ends a running preview as its Stop button does.
    void stopPreview();

signals:
    // The pending result changed (the panel recolours the captions).
    void pendingChanged();

protected:
    virtual TCharacterTrackRef track() = 0;
    // The body and speech tracks of the bound character (empty without one).
    TCharacterTrackRef animationTrackRef();
    TCharacterTrackRef speechTrackRef();
    // Idle: an item that lets go of a held pose or raised arm at the
    // playhead; its span shows while the pointer is on the button.
    void idleClick(QAbstractButton* at, const std::function<void()>& dropPending);
    void idleButtonEvent(QEvent* event);
    // After the pointer came over the tab or left it (not while busy).
    virtual void enteredTab() {}
    virtual void leftTab() {}
    // Called before the new character is bound and after.
    virtual void unbindCharacter() {}
    virtual void bindCharacter() {}

    // Writes the span into the track and repaints the timeline.
    void setSpan(int32_t length);
    // The replace rule at Add: true to go on (after clearing the range of
    // the given length when the author agreed to replace, unless the caller
    // clears it itself once its new item exists: *replace tells it to).
    bool confirmReplace(QAbstractButton* at, int32_t length, bool* replace = nullptr);
    // The steps after every Add: project modified, span 0, scene extended,
    // timeline refreshed; then the scene plays up to endFrame.
    void finishAdd(int32_t endFrame, bool bodyItem);
    // Runs the timeline from the playhead to endFrame with the Stop button
    // over `at`; onEnd runs once when it ends either way.
    void runPreview(QAbstractButton* at, int32_t endFrame, std::function<void()> onEnd);
    void updateCaption() { emit pendingChanged(); }
    bool event(QEvent* e) override;

    TCharacterDirectContext& m_context;
    bool m_busy = false;

private:
    void endPreview();
    TKCharacter* m_character = nullptr;
    bool m_mouseInside = false;
    QPointer<QWidget> m_stop;
    std::function<void()> m_onPreviewEnd;
};

// The floating Stop button over `at`; every other window is blocked until
// it goes.
QWidget* showCharacterStopButton(QAbstractButton* at, std::function<void()> onStop);
void hideCharacterStopButton(QWidget* stop);

// The "Replace ?" popup with its Ok over `at`; true when Ok was pressed.
bool executeCharacterReplace(QAbstractButton* at);

} // namespace sc
