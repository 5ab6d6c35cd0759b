// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Hand-made MPEG audio data for tests: a valid frame header followed by
// payload bytes. Players would hear noise; the writer only walks frames.

#include <cstdint>
#include <string>
#include <vector>

namespace sc::test {

// MPEG-2 Layer III, 64 kbit/s, 22,050 Hz, mono, no CRC: the program's clips.
constexpr uint32_t kMp3Header22kMono = 0xFFF380C0; // 208 bytes, 576 samples
// MPEG-1 Layer III, 128 kbit/s, 44,100 Hz, stereo: 417 bytes, 1,152 samples.
constexpr uint32_t kMp3Header44kStereo = 0xFFFB9000;

// One frame of `length` bytes: the header, then payload bytes that never
// contain 0xFF (so no false frame start inside). `seed` varies the payload.
inline std::vector<uint8_t> mp3Frame(uint32_t header, int length, int seed = 0) {
    std::vector<uint8_t> f(static_cast<size_t>(length));
    f[0] = uint8_t(header >> 24);
    f[1] = uint8_t(header >> 16);
    f[2] = uint8_t(header >> 8);
    f[3] = uint8_t(header);
    for (size_t i = 4; i < f.size(); ++i)
        f[i] = uint8_t((i * 7 + size_t(seed) * 13) % 200);
    return f;
}

// `count` frames of the program's clip format (208 bytes each).
inline std::vector<uint8_t> mp3Clip(int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) {
        auto f = mp3Frame(kMp3Header22kMono, 208, i);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// An ID3v2.3 tag with `bodySize` bytes of frames.
inline std::vector<uint8_t> id3v2Tag(uint32_t bodySize) {
    std::vector<uint8_t> t = {'I',
                              'D',
                              '3',
                              3,
                              0,
                              0,
                              uint8_t((bodySize >> 21) & 0x7F),
                              uint8_t((bodySize >> 14) & 0x7F),
                              uint8_t((bodySize >> 7) & 0x7F),
                              uint8_t(bodySize & 0x7F)};
    t.resize(10 + bodySize, 0x20);
    return t;
}

// An ID3v1 tag (128 bytes, "TAG" then text fields).
inline std::vector<uint8_t> id3v1Tag() {
    std::vector<uint8_t> t(128, 0);
    t[0] = 'T', t[1] = 'A', t[2] = 'G';
    std::string title = "Narration";
    std::copy(title.begin(), title.end(), t.begin() + 3);
    return t;
}

// An APE v2 tag with one item, header and footer.
inline std::vector<uint8_t> apeTag() {
    std::vector<uint8_t> item = {5,   0,   0,   0, 0,   0,   0,   0,   'T', 'i',
                                 't', 'l', 'e', 0, 'H', 'e', 'l', 'l', 'o'};
    auto block = [&](bool header) {
        std::vector<uint8_t> b = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 0x07, 0, 0};
        uint32_t size = uint32_t(item.size() + 32);
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(size >> (8 * i)));
        b.insert(b.end(), {1, 0, 0, 0});                             // one item
        b.insert(b.end(), {0, 0, 0, uint8_t(header ? 0xA0 : 0x80)}); // has header
        b.resize(32, 0);
        return b;
    };
    std::vector<uint8_t> t = block(true);
    t.insert(t.end(), item.begin(), item.end());
    auto footer = block(false);
    t.insert(t.end(), footer.begin(), footer.end());
    return t;
}

inline void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

} // namespace sc::test
