// SPDX-License-Identifier: GPL-3.0-or-later
// The character direction panel and the scene's character page, as the main
// window hosts them.
#include "shell/character_panel_wiring.h"

#include "characters/character.h"
#include "characters/ui/character_direct_frame.h"
#include "characters/ui/slide_char_frame.h"
#include "common/ui/scene_canvas.h"
#include "model/canvas/slide_canvas.h"
#include "shell/main_window.h"
#include "shell/small_dialogs.h"
#include "timeline/timeline.h"

#include <QPointer>
#include <QVBoxLayout>

namespace sc {

namespace {

// Connects the character direction panel and the scene's character page to the main window. The
// factory installed at the end makes an adapter that forwards the window's calls to a
// TCharacterDirectFrame. The frame's canvas callbacks look the window up through mainForm() when
// they run, so they hold no window pointer and do nothing when there is none. News of a changed or
// moved character goes the other way, from TSlideCharFrame to the panels, timeline and canvas. The
// timeline is null without a window or when the scene timeline is not a TKTimeline.
TKTimeline* windowTimeline() {
    TMainForm* window = mainForm();
    return window ? dynamic_cast<TKTimeline*>(&window->timeline().sceneTimeline()) : nullptr;
}

class DirectCharacterPanel : public ShellCharacterPanel {
public:
    explicit DirectCharacterPanel(QWidget* host) {
        if (!host->layout()) {
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        // The characters are drawn without multisampling on the software
        // renderers the program meets; the Smooth button stays.
        m_frame = new TCharacterDirectFrame(host, false);
        m_frame->onHelp = [](const QString& topic) { openHelpPage(topic); };
        m_frame->context().repaintCanvas = [] {
            if (TMainForm* window = mainForm())
                window->repaintCanvas();
        };
        m_frame->context().showGhost = [](const QImage& picture, const TFloatRect& bounds) {
            TMainForm* window = mainForm();
            if (T3DScene* canvas = window ? window->canvas() : nullptr) {
                // Picture and bounds are set before the ghost is made visible, so it does not
                // appear with those of the previous ghost.
                canvas->ghostBitmap().loadFromBitmap32(picture);
                canvas->setGhostBounds(bounds);
                canvas->setGhostVisible(true);
            }
        };
        m_frame->context().hideGhost = [] {
            TMainForm* window = mainForm();
            if (T3DScene* canvas = window ? window->canvas() : nullptr)
                canvas->setGhostVisible(false);
        };
    }

    QWidget* widget() override { return m_frame; }
    bool hasShownCharacter() const override {
        return m_frame && m_frame->character() && m_frame->character()->isShown();
    }
    void setSlide(TKSlide* slide) override {
        if (!m_frame)
            return;
        // Looked up anew on each call, because initWorkspace() can replace the window's timeline
        // object.
        m_frame->setTimeline(windowTimeline());
        auto* c = slide ? dynamic_cast<TKCharacter*>(slide->character()) : nullptr;
        // A slide without a character, or with a hidden one, clears the frame just as a null slide
        // does.
        m_frame->setCharacter(c && c->isShown() ? c : nullptr);
    }
    void updateFromTimeline() override {
        if (m_frame)
            m_frame->updateFromTimeline();
    }
    void showItem(int track, int index, bool doubleClick) override {
        if (m_frame)
            m_frame->showItem(track, index, doubleClick);
    }
    void refreshModelPictures() override {
        if (m_frame)
            m_frame->refreshModelPictures();
    }
    void releaseResources() override {
        if (m_frame)
            m_frame->destroyTabs();
    }

private:
    // Becomes null by itself when the frame is destroyed, which the null tests in the methods rely
    // on.
    QPointer<TCharacterDirectFrame> m_frame;
};

} // namespace

void wireCharacterPanel(ShellPanelFactories& panels) {
    panels.characterPanel = [](QWidget* host) -> std::unique_ptr<ShellCharacterPanel> {
        return std::make_unique<DirectCharacterPanel>(host);
    };
    registerCharacterScenePage();
    TSlideCharFrame::onCharacterChanged() = [](TKCharacter& c) {
        if (TMainForm* window = mainForm()) {
            window->characterPanel().refreshModelPictures();
            window->characterPanel().updateFromTimeline();
        }
        TKTimeline* t = windowTimeline();
        if (t) {
            t->clearSnapshot();
            t->extendSceneToObjects();
            t->updateHorzScrollBar();
        }
        if (TMainForm* window = mainForm())
            window->updateCharacterPanel(c.slide());
        // The repaint comes last, once the scene's length, the scroll bar and the panel are up to
        // date.
        if (t)
            t->refresh();
    };
    TSlideCharFrame::onCharacterMoved() = [](TKCharacter& c) {
        slideCanvas(c.slide()).updateCharacterOnCanvas();
        if (TMainForm* window = mainForm())
            window->repaintCanvas();
    };
}

} // namespace sc
