// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Projects for undo tests: object kinds of their own (the interactive one
// deletes its event children with itself, as the real kinds do), scenes with
// recorded frames, a clip with its sound file and objects, and the project's
// stored records captured for byte comparison.

#include "common/frame_store.h"
#include "common/typed_stream.h"
#include "model/object_undo_list.h"
#include "model/project.h"
#include "model/scene_undo_list.h"
#include "project_test_support.h"
#include "test_context.h"

#include "status_assert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace sc::test {

// An interactive kind that, like the real ones, takes its event contents
// along when it is deleted.
class UndoButton : public TestInteractive {
public:
    UndoButton(TKObjectScene& scene, uint8_t kind) : TestInteractive(scene, kind) {}
    void deleteFromSlide() override {
        for (int e = 1; e <= kEventCount; ++e)
            deleteEventContents(e);
        TKBase::deleteFromSlide();
    }
    TKBase* clone(TKObjectScene& scene) const override {
        auto* copy = scene.adoptObject(std::make_unique<UndoButton>(scene, kind()));
        copy->assignFrom(*this);
        return copy;
    }
};

// A project whose scenes make their objects from the undo test kinds.
class UndoProject : public TKProject {
public:
    explicit UndoProject(TKProjectObserver* observer = nullptr)
        : TKProject(test::testContext(), nullptr) {
        if (observer)
            addObserver(*observer);
        registry.registerKind(kKindShape,
                              [](TKObjectScene& s) { return std::make_unique<TestShape>(s); });
        for (uint8_t kind : {kKindButton, kKindClickZone})
            registry.registerKind(
                kind, [kind](TKObjectScene& s) { return std::make_unique<UndoButton>(s, kind); });
        registry.setEventClipFactory([](TKBase&, int) -> std::unique_ptr<TKEventClip> {
            return std::make_unique<TestClip>();
        });
    }
    const TKObjectRegistry& objectRegistry() const override { return registry; }

    TKObjectRegistry registry;
};

inline std::unique_ptr<UndoProject> makeUndoProject(const std::filesystem::path& work,
                                                    TKProjectObserver* observer = nullptr) {
    std::filesystem::create_directories(work);
    auto project = std::make_unique<UndoProject>(observer);
    project->setWorkFolder(work.string());
    return project;
}

inline TKUndoSlideList& sceneUndo(TKProject& project) {
    TKUndoSlideList* list = sceneUndoList(project);
    EXPECT_NE(list, nullptr);
    return *list;
}

inline TestShape* addShape(TKSlide& slide, const TFloatRect& bounds, int32_t start = 5,
                           int32_t end = 40) {
    auto* shape = static_cast<TestShape*>(
        slide.objectRegistry().createObject(kKindShape, slide).value_or(nullptr));
    shape->assignNextNumber();
    shape->assignDefaultName();
    shape->setStartFrame(start);
    shape->setEndFrame(end);
    shape->setBounds(bounds);
    return shape;
}

// A button with `children` shapes on its first event.
inline TKBase* addButton(TKSlide& slide, int children, float x = 20.0f) {
    TKBase* button = slide.objectRegistry().createObject(kKindButton, slide).value_or(nullptr);
    button->assignNextNumber();
    button->assignDefaultName();
    button->setStartFrame(2);
    button->setEndFrame(60);
    button->setBounds({x, 50.0f, x + 100.0f, 80.0f});
    for (int i = 0; i < children; ++i) {
        TKBase* child = addShape(slide, {float(10 * i), 5.0f, float(10 * i + 30), 25.0f}, 1, 20);
        button->addEventObject(child, kEventSuccess);
    }
    return button;
}

// Recorded frames, a voice-over clip with its sound file, a shape and a
// button with two event children; the length covers everything that tests
// add later, so recomputing it changes nothing.
inline void fillUndoScene(TKSlide& slide, int seed) {
    for (int i = 0; i < 3; ++i)
        (void)slide.frames().addFrame(testFrame(64, 48, seed + i), TKFrameRecord::kFormatRaw,
                                      1.0 + i * 10.0);
    slide.setNote("note " + std::to_string(seed));
    slide.marks().addMark("Mark " + std::to_string(seed), 12.0);
    std::unique_ptr<TKSceneClip> clip = createSceneClip(slide);
    clip->setName("Voice Over");
    clip->setIndex(1);
    clip->setFrames(1, 90);
    writeFile(clip->getFileName(), std::vector<uint8_t>(100, uint8_t(seed)));
    slide.addAudioClip(std::move(clip));
    addShape(slide, {10.0f, 10.0f, 60.0f, 40.0f});
    addButton(slide, 2);
    slide.setLength(900);
    slide.calcLength();
    QImage thumb(138, 104, QImage::Format_ARGB32);
    thumb.fill(qRgba(seed & 0xFF, 40, 80, 255));
    slide.thumbnail() = thumb;
    slide.setThumbnailDirty(false);
}

// A filled scene added to the project at index, not recorded.
inline TKSlide* insertFilledScene(TKProject& project, int index, int seed) {
    TKSlide* slide = project.slides().insert(index, project.newSlide({}));
    fillUndoScene(*slide, seed);
    return slide;
}

// Everything the project stores, apart from the counters that are never
// reused: the settings (last scene number cleared), the scene index, every
// scene record and the files they stand for.
struct ProjectState {
    std::vector<uint8_t> settings;
    std::vector<uint8_t> index;
    std::vector<std::vector<uint8_t>> scenes;
    std::vector<std::vector<uint8_t>> files;

    bool operator==(const ProjectState&) const = default;
};

inline std::vector<uint8_t> fileOrEmpty(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec) ? readFile(file) : std::vector<uint8_t>{};
}

inline ProjectState captureState(TKProject& project) {
    ProjectState state;
    TKProjectSettings settings = project.settings();
    settings.lastSceneNumber = 0;
    TKStream s;
    writeProjectSettings(s, settings);
    state.settings = s.bytes();
    std::vector<TKSceneIndexEntry> entries;
    for (int i = 0; i < project.slides().count(); ++i) {
        TKSlide& slide = *project.slides().getItem(i);
        entries.push_back({slide.name(), slide.number()});
        TKStream record;
        EXPECT_TRUE(test::isOk(slide.saveToStream(record, false)));
        state.scenes.push_back(record.bytes());
        slide.frames().closeDataFile();
        state.files.push_back(fileOrEmpty(slide.frames().dataFilePath()));
        for (const auto& clip : slide.audioItems())
            state.files.push_back(fileOrEmpty(clip->getFileName()));
    }
    TKStream index;
    writeSceneIndex(index, entries);
    state.index = index.bytes();
    return state;
}

// Which part of two states differs, for failure messages.
inline std::string stateDiff(const ProjectState& a, const ProjectState& b) {
    if (a.settings != b.settings)
        return "the settings differ";
    if (a.index != b.index)
        return "the scene index differs";
    if (a.scenes.size() != b.scenes.size())
        return "the scene counts differ";
    for (size_t i = 0; i < a.scenes.size(); ++i) {
        const auto& x = a.scenes[i];
        const auto& y = b.scenes[i];
        if (x == y)
            continue;
        size_t at = 0;
        while (at < x.size() && at < y.size() && x[at] == y[at])
            ++at;
        return "the record of scene " + std::to_string(i) + " differs from byte " +
               std::to_string(at) + " (sizes " + std::to_string(x.size()) + " and " +
               std::to_string(y.size()) + ")";
    }
    if (a.files != b.files)
        return "the scene files differ";
    return "the states are equal";
}

// Every structural invariant of the project and its scenes.
inline bool projectConsistent(const TKProject& project, std::string* why) {
    if (!project.slides().checkConsistency(why))
        return false;
    for (int i = 0; i < project.slides().count(); ++i)
        if (Status checked = project.slides().getItem(i)->checkConsistency(); !checked) {
            if (why)
                *why = checked.message();
            return false;
        }
    return true;
}

// Snapshot files in the working folder ("u7.sc", "3u12.sc").
inline std::vector<std::string> snapshotFiles(const std::filesystem::path& folder) {
    static const std::regex pattern(R"(\d*u\d+\.sc)");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (std::regex_match(entry.path().filename().string(), pattern))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace sc::test
