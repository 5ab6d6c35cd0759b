// SPDX-License-Identifier: GPL-3.0-or-later
// One frame of a scene's character: its pose, then its picture at 960 px
// height rendered four times larger each way (Mesa's software GL in CI).
#include "bench_context.h"
#include "characters/character.h"
#include "characters/character_device.h"
#include "model/slide.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

class Owner : public sc::TKSlideOwner {
public:
    const sc::TKContext& context() const override { return benchContext(); }
    std::filesystem::path workingFolder() const override { return {}; }
    int nextTempNumber() override { return 1; }
    int movieWidth() const override { return 1920; }
    int movieHeight() const override { return 1480; }
};

void characterFrame(benchmark::State& state, bool render) {
    Owner owner;
    sc::TKSlide slide(owner);
    sc::TKCharacter character(slide);
    character.setEnabled(true);
    character.setHeight(960);
    character.setModelName(state.range(0) == 0 ? "Amy" : "Joey");
    int32_t frame = 1;
    for (auto _ : state) {
        character.applyFrame(frame++);
        if (render && !character.render()) {
            state.SkipWithError("no OpenGL context");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CharacterPose(benchmark::State& state) {
    characterFrame(state, false);
}
void BM_CharacterFrame960Smooth(benchmark::State& state) {
    characterFrame(state, true);
}
BENCHMARK(BM_CharacterPose)->Arg(0)->Arg(1);
BENCHMARK(BM_CharacterFrame960Smooth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv); // the export benchmark draws on a canvas widget
    useBenchDepot();
    sc::setCharacterModelsFolder(std::filesystem::path(SC_DEPOT_DIR) / "Characters");
    sc::registerCharacterKinds();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
