// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The data folder of the build, a sample project with recorded scenes, and
// what an independent parser (tests/publishing/swf_listing.py on Debian's
// yaswfp) reads from a movie.

#include "../recording/clip_fixtures.h"
#include "common/common_unit.h"
#include "common/frame_store.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "model/audio_clip.h"
#include "model/cursor_path.h"
#include "model/object_base.h"
#include "model/project.h"
#include "publishing/export_progress.h"
#include "test_context.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sc::test {

// Gives the publishing tests a small, repeatable project to export and a way to read the resulting
// movie back. SampleProject points the process-wide data folders at the build's depot, then
// creates three scenes from computed frames in a temporary folder. A test exports it with a
// RecordingProgress in place of the progress window, which keeps what was reported and can act out
// Cancel or Retry. The SWF then goes to listSwf, which runs a Python parser and turns its JSON
// into a SwfListing that tests can query by class, label or depth.
inline std::filesystem::path builtDepot() {
    return SC_TEST_DEPOT_DIR;
}

inline std::string readText(const std::filesystem::path& file) {
    const std::vector<uint8_t> bytes = readFile(file);
    return std::string(bytes.begin(), bytes.end());
}

inline void writeText(const std::filesystem::path& file, const std::string& text) {
    writeFile(file, std::vector<uint8_t>(text.begin(), text.end()));
}

// Points every data-folder path of the process at the build's data folder.
inline void useBuiltDepot() {
    // This is a reference to shared state, so the folders stay changed for later code in the same
    // process.
    UCommon& c = ucommon();
    // The slash is needed because each relative path is appended to this string as it stands.
    c.depotFolder = builtDepot().string() + "/";
    // Each table entry pairs a pointer to a UCommon member with a relative path, so a folder added
    // to the table is set here without further changes.
    for (const DepotSubFolder& sub : kDepotSubFolders)
        c.*sub.folder = c.depotFolder + sub.relative;
}

// The progress window as a test sees it: every line kept, Cancel pressed
// after a number of polls, a scripted answer to the in-use question.
class RecordingProgress : public TKExportProgress {
public:
    void setBar(int percent) override { bars.push_back(percent); }
    // With cancelAfter at 2, the first two polls answer false and the third and later ones true. A
    // negative value ends the test before the increment, so polls stays at 0 when Cancel is never
    // pressed.
    bool cancelled() const override { return cancelAfter >= 0 && ++polls > cancelAfter; }
    void addError(const std::string& text) override { errors.push_back(text); }
    void addHeading(const std::string& text) override { headings.push_back(text); }
    void addTask(const std::string& text, bool) override { tasks.push_back(text); }
    void endTask() override { ++endedTasks; }
    // Each yes uses up one retry: with retries at 2 the answers are yes, yes, no. The question is
    // recorded whatever the answer, so the default of 0 refuses at once but still shows what was
    // asked.
    bool askRetry(const std::string& question) override {
        questions.push_back(question);
        return retries-- > 0;
    }

    std::vector<int> bars;
    std::vector<std::string> errors;
    std::vector<std::string> headings;
    std::vector<std::string> tasks;
    std::vector<std::string> questions;
    int endedTasks = 0;
    // Polls of cancelled() answered false before Cancel counts as pressed;
    // -1 never.
    int cancelAfter = -1;
    // Mutable because cancelled() is const but has to count its calls.
    mutable int polls = 0;
    int retries = 0;
};

// A slide object of the test: a filled square drawn into the movie.
class TestBox : public TKBase {
public:
    explicit TestBox(TKObjectScene& scene) : TKBase(scene) { setKind(kKindShape); }
    // Draws the rectangle around the origin, so only the size of the bounds matters here and not
    // their position. Bounds 40 wide give -20 to 20. Integer halves drop the odd pixel: 41 also
    // gives -20 to 20. The shape's id is stored before defineBaseSprite runs.
    bool defineSwfCharacters(TKMovie& movie, FDTSprite&, FDTSprite&) override {
        const int w = int(bounds().right - bounds().left);
        const int h = int(bounds().bottom - bounds().top);
        setSwfCharacterId(
            movie.addRectangleShape({-w / 2, -h / 2, w / 2, h / 2}, 0, colour, 255, 0));
        return defineBaseSprite(movie, 1.0, 1.0);
    }
    // Opaque yellow when read as ARGB.
    uint32_t colour = 0xFFFFFF00;
};

// What the recorded frames of the sample project show: a background colour
// per scene and a white square that moves by 60 pixels with each change.
inline constexpr int kSampleWidth = 320;
inline constexpr int kSampleHeight = 240;
// Also the last frame of the yellow box, which therefore stays until its scene ends.
inline constexpr int kSampleSceneFrames = 40;
inline constexpr int kSampleTransitionFrames = 15;
// Colours repeat after three scenes, so scene 3 looks like scene 0. The index must not be
// negative.
inline QRgb sampleSceneColour(int scene) {
    static const QRgb colours[] = {qRgb(200, 40, 40), qRgb(40, 160, 60), qRgb(40, 60, 200)};
    return colours[scene % 3];
}
// The square is 40 pixels wide and starts at x = 20 + 60 * change, so change 2 covers 140 to 179.
// Changes 0 to 4 fit the 320-pixel picture, while 5 would start at 320, outside it.
inline QImage sampleFrame(int scene, int change) {
    QImage picture(kSampleWidth, kSampleHeight, QImage::Format_ARGB32);
    picture.fill(sampleSceneColour(scene));
    for (int y = 20; y < 60; ++y)
        for (int x = 20 + 60 * change; x < 60 + 60 * change; ++x)
            picture.setPixel(x, y, qRgb(255, 255, 255));
    return picture;
}

// A project of three recorded scenes (three changes each, 40 frames): a
// cursor motion ending with a click on every scene, a cross fade into the
// second scene, a yellow box and a one-second narration on the first.
struct SampleProject {
    // With a canvas the scenes can be rendered (video exports).
    explicit SampleProject(T3DLayerCanvas* canvas = nullptr) {
        // Comes before the project is created, so that the project already finds the build's data
        // folder in place.
        useBuiltDepot();
        // Done before the scenes are added, because the first one creates an audio clip.
        registerAudioClipKinds();
        work = dir / "work";
        std::filesystem::create_directories(work);
        project = std::make_unique<TKProject>(test::testContext(), canvas);
        // The path has no slash at its end, so one is added to make it a folder prefix. The same
        // is done for the output folder below.
        project->setWorkFolder(work.string() + "/");
        project->settings().name = "Sample movie";
        project->setSize(kSampleWidth, kSampleHeight);
        project->settings().outputFolder = (dir / "out").string() + "/";
        // A default that a test may replace before it runs the export, as it may any other setting
        // here.
        project->settings().exportFormat = 3;
        project->settings().swfInfo.fileName = "sample";
        project->settings().swfInfo.html.fileName = "sample";
        for (int s = 0; s < 3; ++s)
            addScene(s);
    }

    // Expects an index from 0 to 2, in the order the scenes were added. The slide still belongs to
    // the project.
    TKSlide& scene(int index) { return *project->slides().getItem(index); }

    void addScene(int s) {
        TKSlide& slide = *project->addScene();
        slide.setName("Scene " + std::to_string(s + 1));
        // The three pictures start at 1, 11 and 21. The scene is then set to 40 frames, so the
        // last picture has the longest stretch.
        for (int k = 0; k < 3; ++k)
            (void)slide.frames().addFrame(sampleFrame(s, k), TKFrameRecord::kFormatRaw,
                                          1.0 + 10.0 * k);
        slide.frames().setLength(kSampleSceneFrames);

        // A plain black block serves as the pointer, so no cursor file is needed.
        QImage pointer(12, 19, QImage::Format_ARGB32);
        pointer.fill(qRgba(0, 0, 0, 255));
        TKCursorGroup* group = slide.cursors().addGroup();
        // The pointer travels from (250, 190) at 2 to (290, 215) at 30. This path stays clear of
        // the white square, which reaches no further than x = 179 and y = 59.
        group->addPointWithBitmap(250, 190, pointer, 0, 0, 1.0f, 2.0);
        group->addPointWithBitmap(290, 215, pointer, 0, 0, 1.0f, 30.0);
        group->setClickKind(1);

        if (s == 1)
            slide.setTransition("cross fade", 0, kSampleTransitionFrames);
        // Only the first scene gets the box and the sound, which leaves the other two as plain
        // scenes to compare with.
        if (s == 0) {
            auto* box = TKBase::construct<TestBox>(slide);
            box->assignNextNumber();
            // The box is 40 by 40, which TestBox draws as a shape from -20 to 20.
            box->setBounds({-100.0f, 40.0f, -60.0f, 80.0f});
            box->setStartFrame(1);
            box->setEndFrame(kSampleSceneFrames);

            auto* clip = slide.addAudioClip(createSceneClip(slide));
            clip->setIndex(1);
            clip->setName("Narration");
            // The clip itself supplies the file name, so the sound is written where the clip will
            // look for it. As many samples as the sample rate make exactly one second, matching
            // the duration of 1000 set below. Change the two together.
            writeMp3(clip->getFileName(), tone(440, kClipSampleRate, size_t(kClipSampleRate), 0.5),
                     kClipSampleRate, 1, kClipBitrate);
            clip->setDuration(1000);
            // The narration runs from frame 3 to 33, well inside the scene's 40 frames.
            clip->setFrames(kNarrationStart, kNarrationStart + 30);
        }
    }

    static constexpr int kNarrationStart = 3;

    // Declared before the project so that it is destroyed after it: the folder must still exist
    // while the project shuts down.
    TempDir dir;
    std::filesystem::path work;
    std::unique_ptr<TKProject> project;
};

// ---- the independent parser's view --------------------------------------------

inline std::filesystem::path swfListingScript() {
    return dataDir().parent_path() / "publishing" / "swf_listing.py";
}

// One entry of a timeline as the parser lists it. The value of t tells the kind, of which the
// queries below use "label" and "place". Fields that the parser leaves out stay 0 or empty, so a 0
// can also mean "not given".
struct SwfEvent {
    std::string t;
    std::string name;
    int depth = 0;
    int id = 0;
    int clip = 0;
    int x = 0;
    int y = 0;
};

// Check ok first. When it is false the numbers and maps are empty and output holds the parser's
// text or the reason it did not run, which is useful in a failure message.
struct SwfListing {
    bool ok = false;
    std::string output;
    int frames = 0;
    int width = 0;
    int height = 0;
    // Keyed by the same ids as classes, which is how labelOfClass gets from a class name to a
    // timeline.
    std::map<int, std::vector<SwfEvent>> timelines;
    std::map<int, std::string> classes;

    // Every class binding of that name.
    int countClass(const std::string& name) const {
        int n = 0;
        for (const auto& [id, cls] : classes)
            n += cls == name;
        return n;
    }
    // If several ids have the class, the lowest wins because the map is sorted by id. The result
    // is -1 if there is none.
    int idOfClass(const std::string& name) const {
        for (const auto& [id, cls] : classes)
            if (cls == name)
                return id;
        return -1;
    }
    // Labels come in the parser's order. An unknown timeline gives an empty list, the same as one
    // without labels.
    std::vector<std::string> labels(int timeline) const {
        std::vector<std::string> out;
        auto it = timelines.find(timeline);
        if (it != timelines.end())
            for (const SwfEvent& e : it->second)
                if (e.t == "label")
                    out.push_back(e.name);
        return out;
    }
    // The placements at a depth of a timeline.
    std::vector<SwfEvent> placements(int timeline, int depth) const {
        // Filters by depth only, so different characters placed one after another at that depth
        // are all returned, in the parser's order.
        std::vector<SwfEvent> out;
        auto it = timelines.find(timeline);
        if (it != timelines.end())
            for (const SwfEvent& e : it->second)
                if (e.t == "place" && e.depth == depth)
                    out.push_back(e);
        return out;
    }
    // The first label of the sprite bound to a class.
    std::string labelOfClass(const std::string& name) const {
        // An unknown class gives the id -1, for which no timeline is expected, so the result is an
        // empty string, as for a sprite without labels.
        const auto l = labels(idOfClass(name));
        return l.empty() ? std::string() : l.front();
    }
};

// Runs the parser and waits for it, up to 10 seconds to start and 120 to finish. The sound
// argument is passed on only if a path is given. Each early return leaves ok false.
inline SwfListing listSwf(const std::filesystem::path& swf,
                          const std::filesystem::path& soundOut = {}) {
    QStringList args{QString::fromStdString(swfListingScript().string()),
                     QString::fromStdString(swf.string())};
    if (!soundOut.empty())
        args << "--sound" << QString::fromStdString(soundOut.string());
    QProcess p;
    p.start("/usr/bin/python3", args);
    SwfListing r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
        r.output = "swf_listing.py did not run";
        return r;
    }
    // The two streams are read separately because only stdout is parsed as JSON. Error text is
    // added just to the copy kept for messages.
    const QByteArray out = p.readAllStandardOutput();
    r.output = out.toStdString() + p.readAllStandardError().toStdString();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return r;
    const QJsonObject json = QJsonDocument::fromJson(out).object();
    r.frames = json.value("frames").toInt();
    r.width = json.value("width").toInt();
    r.height = json.value("height").toInt();
    const QJsonObject timelines = json.value("timelines").toObject();
    for (auto it = timelines.begin(); it != timelines.end(); ++it) {
        // JSON object keys are strings, so the id is converted back to a number. Indexing the map
        // also creates an entry for a timeline without events, so its presence can still be
        // tested.
        std::vector<SwfEvent>& events = r.timelines[it.key().toInt()];
        for (const QJsonValue& v : it.value().toArray()) {
            const QJsonObject e = v.toObject();
            SwfEvent ev;
            ev.t = e.value("t").toString().toStdString();
            ev.name = e.value("name").toString().toStdString();
            ev.depth = e.value("depth").toInt();
            ev.id = e.value("id").toInt();
            ev.clip = e.value("clip").toInt();
            ev.x = e.value("x").toInt();
            ev.y = e.value("y").toInt();
            events.push_back(ev);
        }
    }
    const QJsonObject classes = json.value("classes").toObject();
    for (auto it = classes.begin(); it != classes.end(); ++it)
        r.classes[it.key().toInt()] = it.value().toString().toStdString();
    // Set last, after both maps are filled.
    r.ok = true;
    return r;
}

} // namespace sc::test
