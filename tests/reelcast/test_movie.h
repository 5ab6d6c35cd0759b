// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

namespace sc::test {

// A movie with a known picture and sound, written by our SWF writer: the
// stage changes its colour every second, a white square moves two pixels a
// frame from the left, a 440 Hz tone starts at toneStart seconds and lasts
// to the end; the last frame stops the movie and sends the FSCommand
// "stopcapture".
struct TestMovieLayout {
    int width = 320;
    int height = 240;
    int fps = 12;
    int seconds = 10;
    double toneStart = 2.0; // negative: no sound
    bool stopCapture = true;
};

std::vector<uint8_t> buildTestMovie(const TestMovieLayout& layout);
// A movie of one frame that shows what frame `frame` of the test movie
// shows, and stays.
std::vector<uint8_t> buildTestMovieStill(const TestMovieLayout& layout, int frame);
// The colour of the stage in frame `frame`.
QRgb testMovieBackground(const TestMovieLayout& layout, int frame);
// The left edge of the square in frame `frame`.
int testMovieSquareX(const TestMovieLayout& layout, int frame);

} // namespace sc::test
