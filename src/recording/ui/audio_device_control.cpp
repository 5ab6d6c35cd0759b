// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/audio_device_control.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdint>

namespace sc {

// Talks to the PulseAudio server to list recording sources, read and set their volume, unmute them
// and choose their port. The factory hands out a control only once its connection is ready, so the
// methods can send requests straight away. Each request passes a callback that fills a local
// struct or m_ok, and run turns the private main loop until the operation ends. Two free functions
// convert between the 0..65535 input scale and the server's scale, truncating in both directions.
int serverVolumeToInput(unsigned serverVolume) {
    // The product is taken in 64 bits because an amplified server volume could overflow 32. With
    // PA_VOLUME_NORM at 65536, 32768 becomes 32767, and 98304 becomes 98302, which the next line
    // cuts to 65535.
    const uint64_t v = uint64_t(serverVolume) * kInputVolumeMax / PA_VOLUME_NORM;
    return int(std::min<uint64_t>(v, kInputVolumeMax));
}

unsigned inputVolumeToServer(int volume) {
    const int v = std::clamp(volume, 0, kInputVolumeMax);
    return unsigned(uint64_t(v) * PA_VOLUME_NORM / kInputVolumeMax);
}

namespace {

// A connection of its own, driven synchronously: each request runs the loop
// until its operation is done.
class PulseDeviceControl : public AudioDeviceControl {
public:
    ~PulseDeviceControl() override {
        // The context uses the loop's API, so it has to go before the loop. Both checks matter
        // because connect can fail with either pointer still null.
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }

    bool connect() {
        m_loop = pa_mainloop_new();
        if (!m_loop)
            return false;
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Show Crafter");
        m_context =
            pa_context_new_with_proplist(pa_mainloop_get_api(m_loop), "Show Crafter", props);
        pa_proplist_free(props);
        if (!m_context ||
            pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        // Each pass blocks until the loop has dispatched something, so the limit counts loop
        // turns, not time. A failed or terminated context ends the wait early.
        for (int i = 0; i < 2000; ++i) {
            const pa_context_state_t s = pa_context_get_state(m_context);
            if (s == PA_CONTEXT_READY)
                return true;
            if (!PA_CONTEXT_IS_GOOD(s))
                return false;
            if (pa_mainloop_iterate(m_loop, 1, nullptr) < 0)
                return false;
        }
        return false;
    }

    std::vector<AudioInputDevice> devices() override {
        struct Acc {
            std::vector<AudioInputDevice> list;
        } acc;
        // Called once per source and then once more with eol set and no info. run blocks until the
        // list is complete, which is why acc can live on the stack.
        auto cb = [](pa_context*, const pa_source_info* info, int eol, void* user) {
            if (eol || !info)
                return;
            if (info->monitor_of_sink != PA_INVALID_INDEX)
                return;
            AudioInputDevice d;
            d.name = info->description ? info->description : info->name;
            d.id = info->name;
            for (uint32_t i = 0; i < info->n_ports; ++i) {
                const pa_source_port_info* p = info->ports[i];
                d.lines.push_back(p->description ? p->description : p->name);
                d.lineIds.push_back(p->name);
                // active_port points at one of the entries in ports, so comparing addresses finds
                // its index. activeLine stays -1 for a source without an active port.
                if (info->active_port && p == info->active_port)
                    d.activeLine = int(i);
            }
            static_cast<Acc*>(user)->list.push_back(std::move(d));
        };
        run(pa_context_get_source_info_list(m_context, cb, &acc));
        return acc.list;
    }

    bool volume(const std::string& id, int& volume) override {
        struct Acc {
            bool found = false;
            bool hasVolume = false;
            pa_volume_t v = 0;
        } acc;
        auto cb = [](pa_context*, const pa_source_info* info, int eol, void* user) {
            if (eol || !info)
                return;
            auto* a = static_cast<Acc*>(user);
            a->found = true;
            a->hasVolume = (info->flags & PA_SOURCE_HW_VOLUME_CTRL) || info->volume.channels > 0;
            a->v = pa_cvolume_avg(&info->volume);
        };
        run(pa_context_get_source_info_by_name(m_context, id.c_str(), cb, &acc));
        if (!acc.found || !acc.hasVolume)
            return false;
        volume = serverVolumeToInput(acc.v);
        return true;
    }

    bool setVolume(const std::string& id, int volume) override {
        pa_cvolume v;
        pa_cvolume_set(&v, 2, inputVolumeToServer(volume));
        // Keep the source's channel count: read it first.
        struct Acc {
            uint8_t channels = 0;
        } acc;
        auto cb = [](pa_context*, const pa_source_info* info, int eol, void* user) {
            if (!eol && info)
                static_cast<Acc*>(user)->channels = info->volume.channels;
        };
        run(pa_context_get_source_info_by_name(m_context, id.c_str(), cb, &acc));
        if (acc.channels == 0)
            return false;
        pa_cvolume_set(&v, acc.channels, inputVolumeToServer(volume));
        bool ok =
            run(pa_context_set_source_volume_by_name(m_context, id.c_str(), &v, success, &m_ok)) &&
            m_ok;
        // run stands to the left of ok, so the unmute is sent even when setting the volume failed;
        // the result is true only if both succeeded.
        ok = run(pa_context_set_source_mute_by_name(m_context, id.c_str(), 0, success, &m_ok)) &&
             m_ok && ok;
        return ok;
    }

    bool setLine(const std::string& id, const std::string& lineId) override {
        return run(pa_context_set_source_port_by_name(m_context, id.c_str(), lineId.c_str(),
                                                      success, &m_ok)) &&
               m_ok;
    }

private:
    static void success(pa_context*, int ok, void* user) { *static_cast<bool*>(user) = ok != 0; }

    bool run(pa_operation* op) {
        if (!op)
            return false;
        // Clearing the flag after the request was created is early enough, because callbacks fire
        // only inside pa_mainloop_iterate below.
        m_ok = false;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            if (pa_mainloop_iterate(m_loop, 1, nullptr) < 0)
                break;
        }
        // DONE means that the server answered, not that it agreed. Callers that change something
        // therefore also test m_ok, and the queries test what their callback stored.
        const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
        pa_operation_unref(op);
        return done;
    }

    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_ok = false;
};

} // namespace

std::unique_ptr<AudioDeviceControl> makePulseAudioDeviceControl() {
    auto control = std::make_unique<PulseDeviceControl>();
    if (!control->connect())
        return nullptr;
    return control;
}

} // namespace sc
