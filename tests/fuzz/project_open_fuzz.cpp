// SPDX-License-Identifier: GPL-3.0-or-later
// Opens arbitrary bytes as a project file the way the program does: the
// pack (or the cabinet of an old version) unpacked into a fresh working
// folder and read into a project with the program's object and clip kinds.
// Every scene read must be sound, and a project that opened saves and opens
// again with the same scenes.
#include "fuzz_support.h"
#include "model/audio_clip.h"
#include "model/project.h"
#include "objects/object_kinds.h"
#include "platform/secret_store.h"
#include "test_context.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

sc::SecretStore& noSecrets() {
    static const std::unique_ptr<sc::SecretStore> store = sc::createNoSecretStore();
    return *store;
}

void setUp() {
    static const bool done = [] {
        sc::fuzz::ensureGuiApplication();
        sc::registerAudioClipKinds();
        sc::registerObjectKinds();
        return true;
    }();
    (void)done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    const fs::path& scratch = sc::fuzz::scratchFolder();
    sc::fuzz::writeInput(scratch / "in.psc", data, size);

    sc::TKProject project{sc::test::testContext()};
    project.setSecretStore(&noSecrets());
    project.setWorkFolder(sc::fuzz::freshFolder("work").string());
    project.setFolder(scratch.string());
    project.setFileName("in.psc");
    if (sc::Status loaded = project.loadFromFile(); !loaded) {
        if (loaded.message().empty())
            std::abort();
        project.cleanup();
        return 0;
    }

    for (int i = 0; i < project.slides().count(); ++i) {
        sc::TKSlide* slide = project.slides().getItem(i);
        if (!slide->checkConsistency())
            std::abort();
        slide->calcLength();
    }
    project.getTotalDuration();

    project.setFileName("out.psc");
    if (project.saveToFile()) {
        sc::TKProject again{sc::test::testContext()};
        again.setSecretStore(&noSecrets());
        again.setWorkFolder(sc::fuzz::freshFolder("again").string());
        again.setFolder(scratch.string());
        again.setFileName("out.psc");
        const sc::Status reopened = again.loadFromFile();
        if (!reopened || again.slides().count() != project.slides().count()) {
            std::fprintf(stderr, "reopened %d of %d scenes: %s\n", again.slides().count(),
                         project.slides().count(), reopened.message().c_str());
            for (const sc::TKUnreadScene& unread : again.unreadScenes())
                std::fprintf(stderr, "  %s: %s\n", unread.name.c_str(), unread.error.c_str());
            std::abort();
        }
        again.cleanup();
    }
    project.cleanup();
    return 0;
}
