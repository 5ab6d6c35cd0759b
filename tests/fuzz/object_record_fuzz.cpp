// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the input as a scene's list of object records, as scene and undo
// readers do: byte 0 picks the stream version (30..110), byte 1 bit 0 the
// snapshot form, the rest are the records. Every object read must be sound
// afterwards (event links, list membership), and a failed record must leave
// nothing of itself behind.
#include "../model/model_test_scene.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int version = 30 + data[0] % 81;
    const bool snapshot = data[1] & 1;
    sc::TKStream stream;
    stream.setBytes(std::vector<uint8_t>(data + 2, data + size));
    stream.setVersion(uint8_t(version / 10), uint8_t(version % 10));

    sc::test::TestScene scene;
    while (stream.isObjectTagNext()) {
        const int before = scene.layerCount();
        const sc::TKObjectReadResult r = scene.registry.readObject(stream, scene, snapshot);
        if (r.status == sc::TKObjectReadStatus::Failed) {
            if (scene.layerCount() != before || r.error.empty())
                std::abort();
            break;
        }
        if (r.status != sc::TKObjectReadStatus::Object)
            continue;
    }
    for (auto& object : scene.objects)
        object->resolveEventChildRefs();
    if (!scene.consistent())
        std::abort();
    // Whatever was read writes again.
    sc::TKStream out;
    for (auto& object : scene.objects)
        object->saveToStream(out, false);
    return 0;
}
