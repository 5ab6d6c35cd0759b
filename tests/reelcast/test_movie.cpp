// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_movie.h"

#include "flash/swf_bit_writer.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_movie.h"
#include "flash/swf_shape.h"
#include "flash/swf_tag_code.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace sc::test {

namespace {

// The square and its height on the stage are in pixels. Its top edge stays at 100 in each frame,
// so only x changes as it moves.
constexpr int kSquare = 40;
constexpr int kSquareY = 100;
constexpr int kToneHz = 440;
constexpr int kSoundRate = 44100;

// One colour for each second of the movie, used again from the first after ten. None is white,
// because playerPicture takes white at pixel (2, 2) for the page's background and would wait out
// its whole time limit.
const std::array<QRgb, 10> kColours = {0xFF2040A0, 0xFFA02040, 0xFF20A040, 0xFF806020, 0xFF204080,
                                       0xFF602080, 0xFF208060, 0xFFA08020, 0xFF4020A0, 0xFF20A0A0};

// A tag written from bytes made by the caller.
class RawTag : public FObj {
public:
    // The tag owns its bytes, so a caller can move in a body as large as the sound's and let its
    // own vector go.
    RawTag(uint16_t code, std::vector<uint8_t> body, bool frame = false)
        : m_code(code), m_body(std::move(body)), m_frame(frame) {}
    void writeToStream(FSWFStream& stream) override {
        stream.writeRawTag(m_code, m_body.size(), m_body.data());
    }
    bool isFrame() const override { return m_frame; }

private:
    uint16_t m_code;
    std::vector<uint8_t> m_body;
    bool m_frame;
};

// SWF stores numbers low byte first. Bits above the sixteenth are dropped: 1000 becomes E8 03.
void putU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Draws a closed outline from the origin: right, down, left, then up again. The movie takes
// ownership of the shape, and the id it gave the shape is what place() needs later.
uint16_t addRectangle(FObjCollection& movie, int width, int height, FColor color) {
    const Twips w = Twips::fromPixels(width), h = Twips::fromPixels(height);
    auto shape = std::make_unique<FDTDefineShape3>(movie, FRect(Twips(0), Twips(0), w, h));
    const int fill = shape->addSolidFill(color);
    shape->finishStyles();
    shape->addShapeRecord(std::make_unique<FShapeRecChange>(false, true, false, true, Twips(0),
                                                            Twips(0), 0, fill, 0));
    shape->addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(w, Twips(0)));
    shape->addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(Twips(0), h));
    shape->addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(-w, Twips(0)));
    shape->addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(Twips(0), -h));
    shape->addShapeRecord(std::make_unique<FShapeRecEnd>());
    return movie.addObject(std::move(shape))->characterId();
}

// An id of 0 means that no character is named. With move set, the object already at that depth is
// then only shifted; move with an id puts another character in its place, and an id without move
// fills an empty depth.
std::unique_ptr<FCTPlaceObject2> place(bool move, uint16_t depth, uint16_t id, int x, int y) {
    return std::make_unique<FCTPlaceObject2>(false, false, id != 0, move, depth, id,
                                             FMatrix(false, Fixed16::one(), Fixed16::one(), false,
                                                     0, 0, Twips::fromPixels(x),
                                                     Twips::fromPixels(y)),
                                             std::nullopt, 0, std::string(), 0);
}

FColor colourOf(QRgb rgb) {
    return FColor(uint8_t(qRed(rgb)), uint8_t(qGreen(rgb)), uint8_t(qBlue(rgb)));
}

struct Shapes {
    std::array<uint16_t, kColours.size()> backgrounds{};
    uint16_t square = 0;
};

Shapes addShapes(FObjCollection& movie, const TestMovieLayout& layout) {
    Shapes shapes;
    for (size_t i = 0; i < kColours.size(); ++i)
        shapes.backgrounds[i] =
            addRectangle(movie, layout.width, layout.height, colourOf(kColours[i]));
    shapes.square = addRectangle(movie, kSquare, kSquare, FColor(255, 255, 255));
    return shapes;
}

// The division drops the part of a second, so frame 42 at 12 fps gives 3 and frame 120 wraps to 0.
// The frame rate must not be zero.
size_t colourIndex(const TestMovieLayout& layout, int frame) {
    return size_t(frame / layout.fps) % kColours.size();
}

// The frame rate is narrowed to one byte here, so a layout has to stay at 255 fps or below.
std::vector<uint8_t> save(FObjCollection& movie, const TestMovieLayout& layout) {
    std::vector<uint8_t> bytes;
    // No bytes when the movie cannot be built; the callers check for them.
    if (!movie.saveToBuffer(bytes, Twips::fromPixels(layout.width),
                            Twips::fromPixels(layout.height), uint8_t(layout.fps), false))
        return {};
    return bytes;
}

} // namespace

// Uses the same index as the builder, so a test's expected colour and the written movie cannot
// drift apart.
QRgb testMovieBackground(const TestMovieLayout& layout, int frame) {
    return kColours[colourIndex(layout, frame)];
}

// The layout has no influence: frame 42 puts the edge at 84 whatever the size or rate.
int testMovieSquareX(const TestMovieLayout&, int frame) {
    return frame * 2;
}

// Definitions come before the frames, since an SWF player reads tags in order and can place or
// start only what it has already met. Each frame is then its changes followed by a ShowFrame tag.
std::vector<uint8_t> buildTestMovie(const TestMovieLayout& layout) {
    FObjCollection movie;
    movie.setVersion(8);
    movie.addObject(std::make_unique<FCTSetBackgroundColor>(FColor(0, 0, 0)));
    const Shapes shapes = addShapes(movie, layout);
    const int frames = layout.fps * layout.seconds;
    // The start is rounded to a whole frame: 2.0 s at 12 fps is frame 24. The value -1 matches no
    // frame, so a silent movie gets neither the sound nor its start tag.
    const int toneFrame =
        layout.toneStart < 0 ? -1 : int(std::lround(layout.toneStart * layout.fps));
    if (toneFrame >= 0) {
        // An uncompressed 16-bit mono sound from the tone's start to the end.
        const int samples = int((layout.seconds - layout.toneStart) * kSoundRate);
        std::vector<uint8_t> body;
        // The sound's id, which the StartSound tag below repeats as the bytes E8 03.
        putU16(body, 1000);
        body.push_back((3 << 4) | (3 << 2) | (1 << 1)); // little-endian PCM, 44 kHz, 16 bit, mono
        for (int i = 0; i < 4; ++i)
            body.push_back(uint8_t(uint32_t(samples) >> (8 * i)));
        for (int i = 0; i < samples; ++i) {
            // The peak of 16000 is about half of what 16 bits can hold, so the tone is loud enough
            // to measure and cannot clip.
            const int v = int(std::lround(16000 * std::sin(2 * M_PI * kToneHz * i / kSoundRate)));
            putU16(body, uint16_t(int16_t(v)));
        }
        movie.addObject(std::make_unique<RawTag>(SwfTag::DefineSound, std::move(body)));
    }
    for (int f = 0; f < frames; ++f) {
        if (f == 0 || colourIndex(layout, f) != colourIndex(layout, f - 1))
            movie.addObject(place(f > 0, 1, shapes.backgrounds[colourIndex(layout, f)], 0, 0));
        // Depth 2 keeps the square in front of the background at depth 1. Only frame 0 names the
        // character; later frames pass 0 and so move the same square.
        movie.addObject(
            place(f > 0, 2, f == 0 ? shapes.square : 0, testMovieSquareX(layout, f), kSquareY));
        if (f == toneFrame)
            movie.addObject(std::make_unique<RawTag>(SwfTag::StartSound,
                                                     std::vector<uint8_t>{0xE8, 0x03, 0x00}));
        // The actions must stand before the last ShowFrame tag to belong to that frame.
        if (f == frames - 1) {
            std::vector<uint8_t> actions;
            if (layout.stopCapture) {
                const std::string url = "FSCommand:stopcapture";
                actions.push_back(0x83); // GetURL
                // The length counts both strings with their closing zeros: 21 letters and 2 zeros
                // make 23.
                putU16(actions, uint32_t(url.size() + 2));
                actions.insert(actions.end(), url.begin(), url.end());
                // The first zero ends the URL, the second is an empty target name.
                actions.push_back(0);
                actions.push_back(0);
            }
            // Without Stop the player would loop to the first frame.
            actions.push_back(0x07); // Stop
            actions.push_back(0x00);
            movie.addObject(std::make_unique<RawTag>(SwfTag::DoAction, std::move(actions)));
        }
        movie.addObject(std::make_unique<FCTShowFrame>());
    }
    return save(movie, layout);
}

// Nothing is on the stage yet, so both objects are placed rather than moved. For frame 42 of a 12
// fps layout that is colour 3 with the square at 84. The sound is left out, as only the picture is
// compared.
std::vector<uint8_t> buildTestMovieStill(const TestMovieLayout& layout, int frame) {
    FObjCollection movie;
    movie.setVersion(8);
    movie.addObject(std::make_unique<FCTSetBackgroundColor>(FColor(0, 0, 0)));
    const Shapes shapes = addShapes(movie, layout);
    movie.addObject(place(false, 1, shapes.backgrounds[colourIndex(layout, frame)], 0, 0));
    movie.addObject(place(false, 2, shapes.square, testMovieSquareX(layout, frame), kSquareY));
    movie.addObject(std::make_unique<RawTag>(SwfTag::DoAction, std::vector<uint8_t>{0x07, 0x00}));
    movie.addObject(std::make_unique<FCTShowFrame>());
    return save(movie, layout);
}

} // namespace sc::test
