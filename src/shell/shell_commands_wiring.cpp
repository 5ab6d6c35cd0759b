// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell_commands_wiring.h"

#include "characters/character.h"
#include "characters/scene_auto_direction.h"
#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/ui/scene_canvas.h"
#include "editor/auto_objects.h"
#include "editor/personalize.h"
#include "editor/scene_editor.h"
#include "editor/spell_checker.h"
#include "editor/spell_highlighter.h"
#include "editor/ui/auto_actions_dialog.h"
#include "editor/ui/cursor_pages.h"
#include "editor/ui/personalize_form.h"
#include "editor/ui/position_page.h"
#include "editor/ui/scene_pages.h"
#include "flash/ui/flash_player.h"
#include "flash/ui/movie_bytes.h"
#include "model/canvas/slide_canvas.h"
#include "model/project.h"
#include "model/slide.h"
#include "model/ui/slide_form.h"
#include "objects/balloon.h"
#include "objects/editable_text.h"
#include "objects/shape.h"
#include "objects/ui/balloon_frame.h"
#include "objects/ui/note_frame.h"
#include "objects/ui/shape_frame.h"
#include "objects/ui/text_frame.h"
#include "objects/ui/zoom_area_frame.h"
#include "objects/ui/zoom_source_form.h"
#include "objects/zoom_area.h"
#include "platform/audio_capture.h"
#include "platform/audio_inputs.h"
#include "publishing/local_web_server.h"
#include "publishing/pages/project_pages.h"
#include "publishing/ui/export_command.h"
#include "publishing/ui/export_form.h"
#include "publishing/ui/localization_form.h"
#include "publishing/ui/movie_view.h"
#include "publishing/ui/share_form.h"
#include "recording/sound_recorder.h"
#include "recording/speech_engine.h"
#include "recording/text_templates.h"
#include "recording/ui/audio_list.h"
#include "recording/ui/background_audio_page.h"
#include "recording/ui/record_session.h"
#include "recording/ui/region_picker.h"
#include "recording/ui/speech_script_form.h"
#include "shell/character_panel_wiring.h"
#include "shell/dictionary.h"
#include "shell/interactive_frames.h"
#include "shell/main_window.h"
#include "shell/picture_frames.h"
#include "shell/preferences_form.h"
#include "shell/preview_window.h"
#include "shell/strip_thumbnails.h"
#include "timeline/narration.h"
#include "timeline/timeline.h"
#include "timeline/ui/mark_action_page.h"
#include "timeline/ui/timeline_frame.h"
#include "timeline/ui/timeline_side_panel.h"
#include <QStandardPaths>

#include <QFile>
#include <QPointer>
#include <algorithm>

namespace sc {

namespace {

// The timeline view below the canvas as the main window drives it.
class FrameTimeline : public ShellTimeline, public TKTimelineHost {
public:
    // The side panel is built on the frame, so the frame has to exist first. Members are
    // initialised in the order they are declared at the end of the class, so m_frame must stay
    // declared before m_helper.
    FrameTimeline(QWidget* host, QWidget* helperHost)
        : m_frame(new TKTimelineFrame(host)),
          m_helper(new TKTimelineSidePanel(*m_frame, helperHost)) {
        m_frame->setObjectName(QStringLiteral("Timeline"));
        // The frame calls back into this object through the TKTimelineHost methods below, so the
        // destructor has to take the pointer back.
        m_frame->setHost(this);
        // The frame is both sender and context here, so the connection ends with it. The main
        // window is looked up when the signal arrives and is not captured, so a signal without a
        // window does nothing.
        QObject::connect(m_frame, &TKTimelineFrame::heightRequested, m_frame, [] {
            if (TMainForm* window = mainForm())
                window->updatePanels();
        });
        QObject::connect(m_frame, &TKTimelineFrame::characterItemClicked, m_frame,
                         [](int track, int index, bool doubleClick) {
                             if (TMainForm* window = mainForm())
                                 window->characterPanel().showItem(track, index, doubleClick);
                         });
    }

    // The helper is deleted here, but the frame widget is not: it is only detached from this
    // object, so that it cannot call a host that is gone. Either widget may already have been
    // destroyed. The pointers are then null, deleting null does nothing, and the frame is tested
    // before use.
    ~FrameTimeline() override {
        // The side panel reads the frame's timeline: it goes first.
        delete m_helper.data();
        if (m_frame)
            m_frame->setHost(nullptr);
    }

    TKSceneTimeline& sceneTimeline() override { return m_frame->timeline(); }
    QWidget* widget() override { return m_frame; }
    QWidget* helperWidget() override { return m_helper; }
    void refreshHelper() override {
        if (m_helper)
            m_helper->refreshActivePage();
    }
    void closeMarkNameEditor() override {
        if (m_helper)
            m_helper->closeNameEditor();
    }
    int visibleFrameCount() const override { return timeline().getVisibleFrameCount(); }
    void layoutTrackPanels() override { m_frame->trackPanelsChanged(); }
    // Both bars are recomputed together, so callers need not know which of the two a change of
    // size or content has touched.
    void updateScrollBars() override {
        timeline().updateHorzScrollBar();
        timeline().updateVertScrollBar();
    }
    bool isExpanded() const override { return timeline().isExpanded(); }
    void setExpanded(bool expanded) override { timeline().setExpanded(expanded); }
    int expandedHeight() const override { return timeline().getExpandedHeight(); }
    void setExpandedHeight(int height) override { timeline().setExpandedHeight(height); }
    int zoom() const override { return timeline().zoom(); }
    void setZoom(int zoom) override { timeline().setZoom(zoom); }
    bool magnet() const override { return timeline().magnet(); }
    void setMagnet(bool on) override { timeline().setMagnet(on); }
    bool showAllChanges() const override { return timeline().showAllChanges(); }
    void setShowAllChanges(bool on) override { timeline().setShowAllChanges(on); }
    bool showCurrentChange() const override { return timeline().showCurrentChange(); }
    void setShowCurrentChange(bool on) override { timeline().setShowCurrentChange(on); }

    // --- TKTimelineHost ---
    void projectModified() override {
        if (TKProject* project = currentProject())
            project->setModified(true);
    }
    // Without a project the answer is 1 and not 0.
    int projectSceneCount() const override {
        TKProject* project = currentProject();
        return project ? project->slides().count() : 1;
    }
    bool automaticKeyframing() const override { return programSettings().autoKeyframing(); }
    bool hearAudio() const override { return programSettings().previewAudio(); }
    void setHearAudio(bool on) override { programSettings().setPreviewAudio(on); }
    // Tells on which side of the current slide another scene lies: -1 before, 1 after, 0 for the
    // same slide. With the current slide at index 2 and the asked scene at index 4, the offset is
    // 2 and the result 1. Only the sign is passed on, not the distance.
    int sceneOrder(int sceneNumber) const override {
        TKProject* project = currentProject();
        TKSlide* shown = project ? project->getCurrentSlide() : nullptr;
        const int target = project ? project->indexOfSceneNumber(sceneNumber) : -1;
        // No project, no current slide and a number the project doesn't know all end here. The
        // test must come before the subtraction, which would otherwise turn the -1 of a missing
        // scene into a plausible offset.
        if (!shown || target < 0)
            return kSceneUnknown;
        const int offset = target - project->slides().indexOf(shown);
        return offset < 0 ? -1 : offset > 0 ? 1 : 0;
    }
    // Null while the slide is editing an event, even though the window has a current slide.
    // Methods that need the slide in that state too use boundScene, which leaves this test out.
    TKSlide* shownScene() const override {
        TMainForm* window = mainForm();
        TKSlide* slide = window ? window->currentSlide() : nullptr;
        return slide && !slide->isEditingEvent() ? slide : nullptr;
    }
    // The main window's Automatic Keyframing button.
    void showAutoKeyframingPanel(bool visible) override {
        if (TMainForm* window = mainForm())
            if (auto* key = window->findChild<QWidget*>(QStringLiteral("iAutomaticKey")))
                key->setVisible(visible);
    }
    // The canvas's view of the recording, for the Transformations page.
    void applyTransformationToCanvas() override {
        TMainForm* window = mainForm();
        // The slide is null when there is no window, so inside this branch the window pointer can
        // be used without a test of its own.
        if (TKSlide* slide = window ? window->currentSlide() : nullptr) {
            slideCanvas(*slide).applyTransformationToCanvas();
            window->repaintCanvas();
        }
    }
    bool canvasPanMode() const override {
        T3DScene* canvas = mainCanvas();
        return canvas && canvas->panMode();
    }
    void setCanvasPanMode(bool on) override {
        if (T3DScene* canvas = mainCanvas())
            canvas->setPanMode(on);
    }
    void setCanvasTransformEditable(bool on) override {
        if (T3DScene* canvas = mainCanvas())
            canvas->setTransformEditable(on);
    }
    // Returns false when there is no main window or no canvas, and nothing has been changed then.
    bool setCanvasTransformZoom(int percent) override {
        TMainForm* window = mainForm();
        T3DScene* canvas = mainCanvas();
        if (!window || !canvas)
            return false;
        // The value stays a percentage and is not turned into a factor: 150 is passed as 150.0.
        canvas->setTransformZoom(float(percent));
        // The canvas's view goes into the key point at the playhead.
        window->viewChanged();
        // Comes after viewChanged, so the repaint already sees the key point that call has
        // updated.
        window->repaintCanvas();
        return true;
    }
    // The scale at which the scene's picture fits into the project's stage, never above 1.0, so
    // small pictures are not enlarged. A 1600x900 scene in an 800x600 project gives the smallest
    // of 1.0, 600/900 and 800/1600, which is 0.5; a 400x300 scene gives 1.0. The result 0.0 means
    // there is nothing to fit: no project, no shown scene or a blank one.
    double backgroundFitScale() const override {
        TKProject* project = currentProject();
        TKSlide* slide = shownScene();
        int w = 0, h = 0;
        if (!project || !slide || slide->isBlank())
            return 0.0;
        slide->getSceneSize(w, h);
        // Both sizes are divisors below, so an empty size has to leave here.
        if (w <= 0 || h <= 0)
            return 0.0;
        return std::min({1.0, double(project->height()) / h, double(project->width()) / w});
    }
    // Unlike shownScene, this also returns a slide that is editing an event.
    TKSlide* boundScene() const override {
        TMainForm* window = mainForm();
        return window ? window->currentSlide() : nullptr;
    }
    void deleteCurrentObjects() override {
        TMainForm* window = mainForm();
        if (TKSlide* slide = window ? window->currentSlide() : nullptr) {
            // The scene editor does the deleting, and the repaint follows because the canvas still
            // shows the objects until then.
            window->sceneEditor().deleteCurrentObject(*slide);
            window->repaintCanvas();
        }
    }
    // The slide decides where the balloon goes and with which words; the three functions in access
    // do the parts that need the text classes and the project. Returns false, without a repaint,
    // when no scene is shown or the slide adds nothing.
    bool addBalloonAtCurrentMark() override {
        TKSlide* slide = shownScene();
        if (!slide)
            return false;
        TKSlide::BalloonText access;
        access.plainText = [](const TKBase& balloon) {
            // An object that holds no editable text reads as an empty string and is not treated as
            // an error.
            const auto* text = dynamic_cast<const TKEditableText*>(&balloon);
            return text ? getRTFPlainText(text->editableText()) : std::string();
        };
        access.setPlainText = [](TKBase& balloon, const std::string& plain) {
            if (auto* text = dynamic_cast<TKEditableText*>(&balloon)) {
                const TProgramSettings& s = programSettings();
                // The text is built anew from plain words with the default font, size and colour
                // of the settings, centred. Formatting of the former text is not carried over.
                text->setEditableText(buildRTFFromText(plain, s.defaultFontName(),
                                                       s.defaultFontSize(), 0, kRtfAlignCenter,
                                                       TColor(s.defaultFontColour())));
            }
        };
        // The mark's words name a control of another program: none of it is
        // read as our bold markers.
        access.create = [](TKSlide& scene, int32_t x, int32_t y, int32_t frame,
                           const std::string& text) -> TKBase* {
            // A slide's owner need not be a project. The cast then gives null, and null is
            // returned in place of a balloon.
            auto* project = dynamic_cast<TKProject*>(&scene.owner());
            return project
                       ? createBalloonAt(*project, scene, x, y, frame, withoutTemplateMarkers(text))
                       : nullptr;
        };
        if (!slide->addBalloonAtCurrentMark(access))
            return false;
        repaintCanvas();
        return true;
    }
    void equalizeScenes() override {
        if (TKProject* project = currentProject()) {
            project->equalizeSceneDurations();
            // Marked as modified here, since this change starts in the timeline and not in a
            // property frame whose signal would report it.
            project->setModified(true);
        }
    }
    void repaintCanvas() override {
        if (TMainForm* window = mainForm())
            window->repaintCanvas();
    }
    void updateStatusText() override {
        // The status text is not written here. The project tells its observers that the timing has
        // changed, and those that show it update themselves.
        if (TKProject* project = currentProject())
            project->notify(&TKProjectObserver::timingChanged, *project);
    }
    // The Movies panel's progress line and the character panel follow the
    // playhead, also while the scene plays.
    void playheadMoved() override {
        if (TMainForm* window = mainForm()) {
            // The Movies panel may not exist. The character panel is updated either way, so its
            // call stays outside this test.
            if (TProjectsFrame* panel = window->projects().panel())
                panel->updateProgressLine();
            window->characterPanel().updateFromTimeline();
        }
    }

private:
    // This and currentProject ask for the main window on each call and keep no pointer, so the
    // callers have to expect null whenever there is no window.
    static T3DScene* mainCanvas() {
        TMainForm* window = mainForm();
        return window ? window->canvas() : nullptr;
    }
    static TKProject* currentProject() {
        TMainForm* window = mainForm();
        return window ? window->getCurrentProject() : nullptr;
    }
    // The forwarding methods above reach the timeline through this reference, so they may be
    // called only while the frame widget exists.
    TKTimeline& timeline() const { return m_frame->timeline(); }

    // These pointers become null by themselves when Qt destroys the widget, for instance together
    // with its parent. That is what lets the destructor run after the widgets are gone.
    QPointer<TKTimelineFrame> m_frame;
    QPointer<TKTimelineSidePanel> m_helper;
};

QWidget* sceneFrame(TKSlide& slide, QWidget* panel) {
    TSlideForm* form = TSlideForm::showProperties(panel, slide);
    // The window is the context object of the connections below. Qt drops them when the form or
    // the window is destroyed, so the captured window pointer is not used after its end.
    if (TMainForm* window = mainForm()) {
        QObject::connect(form, &TSlideForm::projectModified, window,
                         [window] { window->updateCaption(); });
        QObject::connect(form, &TSlideForm::playheadToStartRequested, window, [window] {
            // The playhead moves first, so that the repaint shows frame 1 and not the frame left
            // behind.
            window->timeline().setPlayhead(1);
            window->repaintCanvas();
        });
        QObject::connect(form, &TSlideForm::thumbnailsChanged, window,
                         [window] { window->thumbnails().updateChanged(); });
    }
    return form;
}

// Ties a property frame's signals to the main window.
template <class Frame> Frame* wiredFrame(Frame* frame) {
    // Works for a frame class that has the three signals under exactly these names; a class
    // without one of them does not compile. The frame is returned unchanged, so the call can be
    // wrapped around the function that creates it. Without a main window the frame stays
    // unconnected but is still returned.
    if (TMainForm* window = mainForm()) {
        QObject::connect(frame, &Frame::projectModified, window,
                         [window] { window->updateCaption(); });
        QObject::connect(frame, &Frame::timelineRefreshRequested, window,
                         [window] { window->timeline().refresh(); });
        QObject::connect(frame, &Frame::thumbnailsChanged, window,
                         [window] { window->thumbnails().updateChanged(); });
    }
    return frame;
}

// The property frame of a selected object of a kind that has one.
// The shape's frame in the property panel.
QWidget* shapeFrame(TKShape& shape, QWidget* panel) {
    TShapeForm* frame = TShapeForm::createFor(panel, shape);
    // Wired by hand and not through wiredFrame, which would also connect a
    // timelineRefreshRequested signal. Here just the caption and the thumbnails follow the form.
    if (TMainForm* window = mainForm()) {
        QObject::connect(frame, &TShapeForm::projectModified, window,
                         [window] { window->updateCaption(); });
        QObject::connect(frame, &TShapeForm::thumbnailsChanged, window,
                         [window] { window->thumbnails().updateChanged(); });
    }
    return frame;
}

// Picks the property frame by the object's actual class; the first match wins and null means that
// no frame fits. The casts also accept derived classes, so a new kind derived from one tested here
// must be tested before its base to get a frame of its own.
QWidget* objectFrame(TKBase& object, QWidget* panel) {
    if (QWidget* frame = interactiveObjectFrame(object, panel))
        return frame;
    if (QWidget* frame = pictureObjectFrame(object, panel))
        return frame;
    if (auto* shape = dynamic_cast<TKShape*>(&object))
        return shapeFrame(*shape, panel);
    if (auto* balloon = dynamic_cast<TKBalloon*>(&object))
        return wiredFrame(TBalloonFrame::createFor(panel, *balloon));
    if (auto* note = dynamic_cast<TKNote*>(&object))
        return wiredFrame(TNoteFrame::createFor(panel, *note));
    if (auto* text = dynamic_cast<TKText*>(&object))
        return wiredFrame(TTextFrame::createFor(panel, *text));
    if (auto* zoom = dynamic_cast<TKZoomArea*>(&object))
        return wiredFrame(TZoomAreaFrame::createFor(panel, *zoom));
    return nullptr;
}

// An exported movie in the program's player window, at its stage size.
bool playMovie(const std::filesystem::path& swf, QString* why) {
    // Tests in order that the player can run, that the file opens and that its bytes can be
    // prepared. The window is shown after all three have succeeded. On failure the reason goes to
    // why, which may be null when the caller does not want it.
    QString reason;
    if (!TShockwaveFlashEx::playerUsable(&reason)) {
        if (why)
            *why = reason;
        return false;
    }
    const QString file = QString::fromStdString(swf.string());
    QFile in(file);
    PreparedMovie movie;
    // The second half runs only when the file is open. If opening fails, reason is still empty,
    // and that is how the next step knows to take the file's own error text instead.
    if (!in.open(QIODevice::ReadOnly) || !prepareMovie(in.readAll(), movie, reason)) {
        if (why)
            *why = reason.isEmpty() ? in.errorString() : reason;
        return false;
    }
    // Preparing the bytes supplies the width and height here; the window itself is given the
    // file's path.
    TFlashPlayerForm::showMovie(file, movie.width, movie.height, mainForm());
    return true;
}

} // namespace

void wireViewServices(TKLocalWebServer& webServer) {
    TKViewServices& services = viewServices();
    // Just the address is stored, so the server is neither copied nor owned by the services.
    services.webServer = &webServer;
    services.browserAvailable = desktopBrowserAvailable;
    services.openInBrowser = openInDesktopBrowser;
    services.openInPlayer = playMovie;
    services.showInFileManager = showInDesktopFileManager;
}

void clearViewServices() {
    // Assigning a fresh object resets all the services at once, so a field added later is covered
    // without a change here.
    viewServices() = TKViewServices();
}

TTextTemplate& programTextTemplates() {
    // Created on the first call and kept until the program ends. The folder is read at that moment
    // only, so a later change of ucommon().textTemplatesFolder has no effect on this object. The
    // template name is different: callers set it again before they use the templates.
    static TTextTemplate templates(ucommon().textTemplatesFolder);
    return templates;
}

// The background sound page belongs to the audio panel.
void wireProjectPages(ShellPanelFactories& panels) {
    // Registers a page whose create function can be used as it is and whose close hook just
    // reports whether the page has changed. The stored close hook captures nothing, so it stays
    // valid after this function and its reference to panels have ended.
    auto plain = [&panels](ProjectPage page, QWidget* (*show)(TPopupWindow*, TKProject&)) {
        // The page's enum value is the index into the table, so the table needs a slot for each
        // value of ProjectPage used here.
        panels.projectPages[int(page)].create = show;
        panels.projectPages[int(page)].close = [](QWidget* widget, TKProject&) {
            return projectPageChanged(widget);
        };
    };
    plain(ProjectPage::Description, showDescriptionPage);
    plain(ProjectPage::Options, showOptionsPage);
    plain(ProjectPage::PlayerBar, showPlayerBarPage);
    // Replaces the close hook that plain has just set, so it has to come after that call.
    panels.projectPages[int(ProjectPage::PlayerBar)].close = [](QWidget* widget, TKProject&) {
        return closePlayerBarPage(widget);
    };
    plain(ProjectPage::Watermark, showWatermarkPage);
    plain(ProjectPage::Background, showBackgroundPage);
    ProjectPageFactory& audio = panels.projectPages[int(ProjectPage::Audio)];
    audio.create = [](TPopupWindow* popup, TKProject& project) -> QWidget* {
        return TAudioBackFrame::showFor(popup, project, project.workingFolder());
    };
    audio.close = [](QWidget* widget, TKProject&) {
        // The cast is unchecked and relies on the widget being the one that create returned for
        // this same page.
        auto* page = static_cast<TAudioBackFrame*>(widget);
        // The page's values go into the project before its audio frame is closed, and the answer
        // is read from the page last.
        page->applyToProject();
        page->closeAudioFrame();
        return page->changed();
    };
    ProjectPageFactory& size = panels.projectPages[int(ProjectPage::Size)];
    size.create = showSizePage;
    size.close = [](QWidget* widget, TKProject& project) {
        int w = 0, h = 0, anchor = 0;
        // True only when the page yields a size and that size differs from the project's. In an
        // 800x600 project, 1024x600 counts as a change, while another anchor with 800x600 does
        // not. The project is not resized here; newSize hands the values out.
        return sizePageResult(widget, w, h, anchor) &&
               (w != project.width() || h != project.height());
    };
    size.newSize = [](QWidget* widget, int& width, int& height, int& alignment) {
        sizePageResult(widget, width, height, alignment);
    };
}

namespace {

// Pages of the Auto menu: 1 Auto-Text, 2 Auto-Highlight, 3 Auto-Interact,
// 4 Auto-Zoom, 5 Auto-Rotate and 6 Auto-Animate, with the current settings.
constexpr int kAutoTextPage = 1, kAutoZoomPage = 4, kAutoAnimatePage = 6;

// Runs one of the automatic generators on a scene. Sources gathers pointers to the settings and
// the shared templates and lives just for this call. The result is the generator's own, or false
// for a page number outside 1 to 6.
bool generateOnScene(TKSlide& slide, int page) {
    TProgramSettings& settings = programSettings();
    TTextTemplate& templates = programTextTemplates();
    // Set on each run, so a template chosen in the settings since the last run is used without a
    // restart.
    templates.setTemplateName(settings.textTemplateName());
    TKAutoSources sources;
    sources.settings = &settings;
    sources.templates = &templates;
    sources.speech.settings = &settings;
    switch (page) {
    case kAutoTextPage:
        return autoTextScene(slide, sources);
    // Pages without a constant of their own are counted from the nearest one: 1 + 1 is
    // Auto-Highlight, 1 + 2 Auto-Interact and, further down, 4 + 1 Auto-Rotate. Changing a
    // constant moves its neighbours too.
    case kAutoTextPage + 1:
        return autoHighlightScene(slide, sources);
    case kAutoTextPage + 2:
        return autoInteractScene(slide, sources);
    case kAutoZoomPage:
        return autoZoomScene(slide, settings);
    case kAutoZoomPage + 1:
        return autoRotateScene(slide, settings);
    case kAutoAnimatePage:
        return autoAnimateCharacter(slide, settings, &templates, sources.speech);
    // The range accepted by this switch is stated a second time in autoGeneratorAvailable; a new
    // page has to be added in both places.
    default:
        return false;
    }
}

} // namespace

void wireShellCommands() {
    // Also creates the shared templates if nothing has asked for them before.
    programTextTemplates().setTemplateName(programSettings().textTemplateName());
    // The timeline narrates from the sound server's input saved in the
    // settings.
    TKNarrationDevice& narration = narrationDevice();
    narration.capture = [] { return createAudioCapture(); };
    // The device is read from the settings when the name is asked for, so another choice there
    // takes effect without wiring the hooks again.
    narration.inputName = [] { return microphoneSourceName(programSettings().recordingDevice()); };
    // Without a microphone the server records its default source, an
    // output's monitor, as a sound card's mix input records.
    narration.available = [] {
        return !audioInputs().deviceNames().empty() || systemSoundCaptureAvailable();
    };
    audioListServices().previewWithNarration = previewWithNarration;
    audioListServices().speakScript = &TTTSScriptForm::speakScript;
    ShellCommands& commands = shellCommands();
    commands.previewMovie = [](TKProject& project, int mode) {
        previewProject(project, mode, mainForm());
    };
    commands.exportProject = [](TKProject& project) {
        // Without a main window there is no selection to read, and an empty list is passed.
        TMainForm* window = mainForm();
        return exportProject(project, window ? window->thumbnails().selectedScenes()
                                             : std::vector<TKSlide*>());
    };
    commands.shareMovie = [](TKProject& project) { shareProject(project, mainForm()); };
    commands.preferences = [] { return TConfigForm::execute(mainForm()); };
    commands.previewScenes = [](TKProject& project, const std::vector<TKSlide*>& scenes) {
        // The same preview as previewMovie, but with the mode fixed at 2 and an explicit list of
        // scenes.
        previewProject(project, 2, mainForm(), scenes);
    };
    commands.exportOptions = [](TKProject& project) {
        return TExportForm::execute(project, mainForm());
    };
    commands.localize = [](TKProject& project) {
        // A project never saved has no folder: the documents folder then.
        const QString folder =
            project.folder().empty()
                ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                : QString::fromStdString(project.folder());
        TLocalizationForm::execute(project, folder, mainForm());
    };
    commands.recordScreen = [](TKProject& project) {
        // The settings may name another template since the last take.
        TTextTemplate& templates = programTextTemplates();
        templates.setTemplateName(programSettings().textTemplateName());
        return recordIntoProject(project, mainForm(), &templates);
    };
    // Differs from recordScreen in the last argument alone; both return what the recording session
    // returns.
    commands.recordScenes = [](TKProject& project) {
        TTextTemplate& templates = programTextTemplates();
        templates.setTemplateName(programSettings().textTemplateName());
        return recordIntoProject(project, mainForm(), &templates, true);
    };
    commands.personalize = [](TKProject& project, bool afterRecording) {
        TPersonalizeSize size;
        // When the dialog reports false, the hook ends here with the project untouched. Otherwise
        // the dialog has filled size, which is applied next.
        if (!executePersonalize(project.width(), project.height(), afterRecording, size,
                                mainForm()))
            return false;
        applyPersonalize(project, size, programSettings());
        // The workspace is updated after the new size is in the project, since it would otherwise
        // be laid out for the old one.
        if (TMainForm* window = mainForm())
            window->updateWorkspace();
        return true;
    };
    commands.takeScreenShot = [](int width, int height, QImage& picture) {
        return TTakeShotForm::takeShot(picture, width, height);
    };
    commands.autoSettings = [](int page) {
        // The dialog gets the same templates object that generateOnScene uses, so both work on one
        // state.
        return executeAutoForm(page, programSettings(), ucommon().textTemplatesFolder,
                               &programTextTemplates(), mainForm());
    };
    commands.autoGenerate = generateOnScene;
    commands.autoGeneratorAvailable = [](int page) {
        return page >= kAutoTextPage && page <= kAutoAnimatePage;
    };
    commands.clearCharacterTrack = [](TKSlide& slide, int track) {
        // A slide without a character, or with one of another class, gives null here and the
        // command does nothing.
        if (auto* character = dynamic_cast<TKCharacter*>(slide.character()))
            character->clearTrack(track);
    };

    ShellPanelFactories& panels = shellPanelFactories();
    panels.sceneFrame = sceneFrame;
    panels.objectFrame = objectFrame;
    wireProjectPages(panels);
    TBalloonFrame::setDictionary(&programDictionary());
    // Each document gets its own highlighter, while the checker behind them is the shared one.
    TTTSScriptForm::setSpellingFactory([](QTextDocument* document) -> QSyntaxHighlighter* {
        return new TKSpellHighlighter(document, TKSpellChecker::shared());
    });
    installScenePages();
    TKMarkActionPage::javaScriptEditor() = [](QWidget* parent, std::string& code) {
        // The hook of TSAFrame is looked up when a script is to be edited, not now, so it may be
        // set after this point. The first call tests that there is an editor and the second runs
        // it; without one the result is false.
        return TSAFrame::javaScriptEditor() && TSAFrame::javaScriptEditor()(parent, code);
    };
    installPositionPage();
    installZoomAreaDialogs();
    panels.selectionFrame = [](TKSlide& slide, QWidget* panel) -> QWidget* {
        return new TSelectForm(slide, panel);
    };
    panels.cursorFrame = [](TKSlide& slide, QWidget* panel) -> QWidget* {
        // The frame reaches the playhead through two functions and needs no knowledge of the main
        // window. Without a window it reads 0, which lies before the start frame 1 that sceneFrame
        // uses.
        auto* frame = new TKCursorsFrame(
            slide, [] { return mainForm() ? mainForm()->timeline().playhead() : 0; },
            [](int frame) {
                if (mainForm())
                    mainForm()->timeline().setPlayhead(frame);
            },
            panel);
        // There is no context object, so the connection lasts as long as the frame. The function
        // captures nothing and asks for the main window each time, which keeps it valid when the
        // window has gone first.
        QObject::connect(frame, &TKCursorsFrame::cursorChanged, [] {
            if (mainForm())
                mainForm()->timeline().refresh();
        });
        return frame;
    };
    panels.thumbnails = [](QWidget* host,
                           TKClipboard& clipboard) -> std::unique_ptr<ShellThumbnails> {
        return std::make_unique<StripThumbnails>(host, clipboard);
    };
    // The caller owns the returned object. Destroying it deletes the side panel but leaves the
    // timeline widget itself in place, as the destructor of FrameTimeline shows.
    panels.timeline = [](QWidget* timelineHost,
                         QWidget* helperHost) -> std::unique_ptr<ShellTimeline> {
        return std::make_unique<FrameTimeline>(timelineHost, helperHost);
    };
    // Runs last, so whatever it sets in the table takes precedence over the entries made above.
    wireCharacterPanel(panels);
}

} // namespace sc
