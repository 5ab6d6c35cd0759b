// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Projects for tests: an observer that records what the project told its
// views, a secret store in memory, the test object kinds registered in the
// program's registry, and scenes filled with recorded frames, cursor
// motions, key points, marks and objects.

#include "common/frame_store.h"
#include "model/object_base.h"
#include "model/object_registry.h"
#include "model/project.h"
#include "model/timeline_marks.h"
#include "model_test_scene.h"
#include "platform/secret_store.h"
#include "test_context.h"
#include "test_support.h"

#include <QImage>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sc::test {

class RecordingHost : public TKProjectObserver {
public:
    void modifiedChanged(TKProject&) override { ++captionUpdates; }
    void timingChanged(TKProject& project) override { statusText = project.statusText(); }
    void scenesChanged(TKProject&) override { ++panelRepaints; }
    void thumbnailStale(TKProject&, TKSlide& slide) override {
        refreshed.push_back(slide.number());
    }
    void currentSceneChanged(TKProject& project) override {
        if (TKSlide* slide = project.getCurrentSlide())
            displayed.push_back(slide->number());
    }
    void currentSceneLeaving(TKProject&, TKSlide& slide) override {
        left.push_back(slide.number());
    }
    void backgroundChanged(TKProject& project) override {
        background = project.getCanvasBackground();
    }
    // The picture choice of a new image: records the source, answers
    // pictureChosen.
    TKProject::PictureChoice choosePicture() {
        return [this](TKBase&, int source) {
            pictureSources.push_back(source);
            return pictureChosen;
        };
    }

    int captionUpdates = 0;
    int panelRepaints = 0;
    std::string statusText;
    std::vector<int> refreshed;
    std::vector<int> displayed;
    std::vector<int> left;
    bool pictureChosen = true;
    std::vector<int> pictureSources;
    TKCanvasBackground background;
};

// Secrets kept in a map, or an unavailable store when `running` is off.
class MemorySecretStore : public SecretStore {
public:
    const char* backendName() const override { return "memory"; }
    bool isAvailable() override { return running; }
    SecretStatus store(const std::string& reference, const std::string&,
                       const std::string& secret) override {
        if (!running)
            return SecretStatus::Unavailable;
        secrets[reference] = secret;
        return SecretStatus::Ok;
    }
    SecretStatus lookup(const std::string& reference, std::string& secret) override {
        secret.clear();
        if (!running)
            return SecretStatus::Unavailable;
        auto it = secrets.find(reference);
        if (it == secrets.end())
            return SecretStatus::NotFound;
        secret = it->second;
        return SecretStatus::Ok;
    }
    SecretStatus remove(const std::string& reference) override {
        return secrets.erase(reference) ? SecretStatus::Ok : SecretStatus::NotFound;
    }

    bool running = true;
    std::map<std::string, std::string> secrets;
};

// The test kinds of model_test_scene.h, once per process, in the registry
// scenes use.
inline void registerTestKinds() {
    static const bool done = [] {
        TKObjectRegistry& r = defaultObjectRegistry();
        r.registerKind(kKindShape, [](TKObjectScene& s) { return std::make_unique<TestShape>(s); });
        r.registerKind(kKindButton, [](TKObjectScene& s) {
            return std::make_unique<TestInteractive>(s, kKindButton);
        });
        r.registerKind(kKindClickZone, [](TKObjectScene& s) {
            return std::make_unique<TestInteractive>(s, kKindClickZone);
        });
        r.setEventClipFactory([](TKBase&, int) -> std::unique_ptr<TKEventClip> {
            return std::make_unique<TestClip>();
        });
        return true;
    }();
    (void)done;
}

// A project working in `work` (created), saving to `file`.
inline std::unique_ptr<TKProject> makeProject(const std::filesystem::path& work,
                                              const std::filesystem::path& file = {},
                                              TKProjectObserver* observer = nullptr) {
    registerTestKinds();
    std::filesystem::create_directories(work);
    auto project = std::make_unique<TKProject>(test::testContext(), nullptr);
    if (observer)
        project->addObserver(*observer);
    project->setWorkFolder(work.string());
    if (!file.empty()) {
        project->setFolder(file.parent_path().string());
        project->setFileName(file.filename().string());
    }
    return project;
}

// A picture that differs from frame to frame in a band, so the frame store
// keeps key and changed-rectangle records.
inline QImage testFrame(int w, int h, int seed) {
    QImage picture(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgba((x * 7 + seed * 13) & 0xFF, (y * 3) & 0xFF, (x ^ y) & 0xFF, 255);
    }
    for (int y = h / 3; y < h / 2; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = seed * 4 % w; x < w && x < seed * 4 % w + 20; ++x)
            row[x] = qRgba(255, seed & 0xFF, 0, 255);
    }
    return picture;
}

// A shape of the scene's registry, so that a program's own shape kind
// writes records it reads again; a test shape when it has none.
inline TKBase* newShape(TKSlide& slide) {
    if (TKBase* shape = slide.objectRegistry().createObject(kKindShape, slide).value_or(nullptr))
        return shape;
    return TKBase::construct<TestShape>(slide);
}

// Recorded frames, a cursor motion, key points, a mark and objects of the
// test kinds (one of them an event child).
inline void fillScene(TKSlide& slide, int seed, int frames = 3, int w = 160, int h = 120) {
    for (int i = 0; i < frames; ++i)
        (void)slide.frames().addFrame(testFrame(w, h, seed + i), TKFrameRecord::kFormatRaw,
                                      1.0 + i * 10.0);
    slide.frames().setLength(frames * 10 + 20);

    TKCursors& cursors = slide.cursors();
    QImage pointer(12, 19, QImage::Format_ARGB32);
    pointer.fill(qRgba(0, 0, 0, 255));
    TKCursorGroup* group = cursors.addGroup();
    group->addPointWithBitmap(10 + seed, 20, pointer, 0, 0, 1.0f, 2.0);
    group->addPointWithBitmap(100, 80 + seed, pointer, 0, 0, 1.0f, 14.0);
    group->setClickKind(1);
    group->setName("Motion " + std::to_string(seed));

    TKViewTransform view;
    view.viewRect = {0, 0, w, h};
    view.scale = 1.5f;
    slide.transformation().add(5.0, 10, view);
    view.scale = 1.0f;
    slide.transformation().add(25.0, 10, view);

    slide.marks().addMark("Mark " + std::to_string(seed), 12.0);

    auto* shape = newShape(slide);
    shape->assignNextNumber();
    shape->assignDefaultName();
    shape->setStartWithDefaultDuration(3);
    if (auto* test = dynamic_cast<TestShape*>(shape))
        test->shapeType = seed;
    shape->setBounds({10.0f, 10.0f, 60.0f, 40.0f});

    auto* button = slide.objectRegistry().createObject(kKindButton, slide).value_or(nullptr);
    button->assignNextNumber();
    button->assignDefaultName();
    button->setStartWithDefaultDuration(5);
    button->setBounds({20.0f, 50.0f, 120.0f, 80.0f});
    auto* child = newShape(slide);
    child->assignNextNumber();
    child->assignDefaultName();
    child->setStartWithDefaultDuration(1);
    button->addEventObject(child, 1);

    slide.setNote("note " + std::to_string(seed));
    QImage thumb(138, 104, QImage::Format_ARGB32);
    thumb.fill(qRgba(seed & 0xFF, 40, 80, 255));
    slide.thumbnail() = thumb;
    slide.setThumbnailDirty(false);
}

} // namespace sc::test
