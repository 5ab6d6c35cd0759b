// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Synthetic screens of a take, one picture per frame at 30 frames a second,
// for tests and benchmarks that need the frame store of a long recording
// without recording one: a still desktop of text with one window whose
// content changes as a kind of program would change it.

#include <QImage>
#include <QRect>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace sc::test {

enum class TakeContent {
    // Gears turning under a moving light, shaded in thousands of colours:
    // the whole window changes every frame.
    Moving3D,
    // A page of text scrolled by one line every frame: every text line of
    // the window changes, in many places.
    BusyWindow,
    // A terminal: characters typed now and then, command output that
    // scrolls the screen, a blinking block cursor.
    Terminal,
};

inline const char* takeContentName(TakeContent c) {
    switch (c) {
    case TakeContent::Moving3D:
        return "3d";
    case TakeContent::BusyWindow:
        return "busy_window";
    case TakeContent::Terminal:
        return "terminal";
    }
    return "?";
}

// Text-like strokes on a page, as an editor or a terminal shows them.
inline void paintTextPage(uint32_t* px, int width, int height, int stride, uint32_t seed,
                          uint32_t ink, uint32_t paper) {
    for (int y = 0; y < height; ++y)
        std::fill(px + size_t(y) * stride, px + size_t(y) * stride + width, paper);
    std::mt19937 rng(seed);
    for (int line = 4; line + 13 < height; line += 18) {
        int x = 6 + int(rng() % 20);
        const int end = width - 6 - int(rng() % (width / 2 + 1));
        while (x + 7 < end) {
            const int word = 2 + int(rng() % 8);
            for (int c = 0; c < word && x + 7 < end; ++c, x += 7)
                for (int s = 0; s < 3; ++s) {
                    const bool vertical = rng() & 1;
                    const int at = int(rng() % 5) + 1;
                    for (int i = 2; i < 11; ++i) {
                        const int gx = vertical ? x + at : x + (i % 6);
                        const int gy = vertical ? line + i : line + at + 3;
                        px[size_t(gy) * stride + gx] = ink;
                    }
                }
            x += 7;
        }
    }
}

// The screen of frame n (0, 1, 2 ...) of a take. Frames are painted in
// order; asking for them out of order is allowed but slower for the
// terminal, which replays its history.
class TakeScreen {
public:
    TakeScreen(TakeContent content, QSize screen, QRect window)
        : m_content(content), m_window(window.intersected(QRect(QPoint(0, 0), screen))) {
        m_screen = QImage(screen, QImage::Format_ARGB32);
        auto* px = reinterpret_cast<uint32_t*>(m_screen.bits());
        const int stride = int(m_screen.bytesPerLine() / 4);
        paintTextPage(px, screen.width(), screen.height(), stride, 1, 0xFF202020u, 0xFFE8ECF0u);
        const int w = m_window.width(), h = m_window.height();
        if (content == TakeContent::BusyWindow) {
            m_page.assign(size_t(w) * h * 8, 0);
            paintTextPage(m_page.data(), w, h * 8, w, 2, 0xFFD0D0D0u, 0xFF101820u);
        } else if (content == TakeContent::Moving3D) {
            preparePolar();
        }
        m_terminal.assign(size_t(w) * h, kTermPaper);
    }

    const QImage& frame(int n) {
        switch (m_content) {
        case TakeContent::Moving3D:
            paintGears(n);
            break;
        case TakeContent::BusyWindow:
            paintScroll(n);
            break;
        case TakeContent::Terminal:
            paintTerminal(n);
            break;
        }
        return m_screen;
    }

    QRect window() const { return m_window; }

private:
    static constexpr uint32_t kTermPaper = 0xFF101010u;
    static constexpr uint32_t kTermInk = 0xFFC8D0C8u;
    static constexpr int kCell = 9, kLine = 16;

    uint32_t* row(int y) { return reinterpret_cast<uint32_t*>(m_screen.scanLine(y)); }

    struct Gear {
        double cx, cy, radius;
        int teeth;
        double speed;
        uint32_t colour;
    };

    void preparePolar() {
        const int w = m_window.width(), h = m_window.height();
        m_gears = {Gear{w * 0.32, h * 0.55, h * 0.34, 14, 0.09, 0xD03020},
                   Gear{w * 0.70, h * 0.35, h * 0.24, 10, -0.126, 0x30B040},
                   Gear{w * 0.72, h * 0.78, h * 0.16, 7, -0.18, 0x3050D0}};
        m_polar.resize(m_gears.size());
        for (size_t g = 0; g < m_gears.size(); ++g) {
            m_polar[g].resize(size_t(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const double dx = x - m_gears[g].cx, dy = y - m_gears[g].cy;
                    m_polar[g][size_t(y) * w + x] = {float(std::sqrt(dx * dx + dy * dy)),
                                                     float(std::atan2(dy, dx))};
                }
        }
    }

    void paintGears(int n) {
        const int w = m_window.width(), h = m_window.height();
        const double light = n * 0.05;
        for (int y = 0; y < h; ++y) {
            uint32_t* out = row(m_window.top() + y) + m_window.left();
            for (int x = 0; x < w; ++x) {
                // A dark backdrop that brightens toward the moving light.
                const double lx = w * (0.5 + 0.4 * std::cos(light)) - x;
                const double ly = h * (0.5 + 0.4 * std::sin(light * 1.3)) - y;
                const double glow = 1.0 / (1.0 + (lx * lx + ly * ly) / (w * w * 0.05));
                double r = 10 + 60 * glow, g = 12 + 50 * glow, b = 30 + 90 * glow;
                for (size_t k = 0; k < m_gears.size(); ++k) {
                    const Gear& gear = m_gears[k];
                    const auto [radius, angle] = m_polar[k][size_t(y) * w + x];
                    const double turn = angle - gear.speed * n;
                    const double edge =
                        gear.radius * (0.86 + 0.14 * (std::sin(gear.teeth * turn) > 0 ? 1 : -1));
                    if (radius > edge || radius < gear.radius * 0.18)
                        continue;
                    // Lit from the light's side, darker toward the rim.
                    const double facing = 0.55 + 0.45 * std::cos(angle - light * 2.0);
                    const double depth = 1.0 - 0.5 * radius / gear.radius;
                    const double shade = facing * depth + 0.15 * std::sin(turn * 3.0);
                    r = ((gear.colour >> 16) & 0xFF) * shade + 20 * glow;
                    g = ((gear.colour >> 8) & 0xFF) * shade + 20 * glow;
                    b = (gear.colour & 0xFF) * shade + 20 * glow;
                }
                out[x] = 0xFF000000u | uint32_t(std::clamp(r, 0.0, 255.0)) << 16 |
                         uint32_t(std::clamp(g, 0.0, 255.0)) << 8 |
                         uint32_t(std::clamp(b, 0.0, 255.0));
            }
        }
    }

    void paintScroll(int n) {
        const int w = m_window.width(), h = m_window.height();
        const int top = (n * 18) % (h * 7);
        for (int y = 0; y < h; ++y)
            std::memcpy(row(m_window.top() + y) + m_window.left(),
                        m_page.data() + size_t(top + y) * w, size_t(w) * 4);
    }

    // One character cell of the terminal: a few strokes from its code.
    void putChar(int col, int line, uint32_t code) {
        const int w = m_window.width();
        std::mt19937 rng(code * 2654435761u + 7);
        const int x0 = 4 + col * kCell, y0 = 4 + line * kLine;
        for (int s = 0; s < 3; ++s) {
            const bool vertical = rng() & 1;
            const int at = int(rng() % 6) + 1;
            for (int i = 2; i < 13; ++i) {
                const int gx = vertical ? x0 + at : x0 + (i % 7);
                const int gy = vertical ? y0 + i : y0 + at + 4;
                m_terminal[size_t(gy) * w + gx] = kTermInk;
            }
        }
    }

    void scrollTerminal() {
        const int w = m_window.width(), h = m_window.height();
        const size_t lineBytes = size_t(w) * kLine;
        std::memmove(m_terminal.data() + size_t(w) * 4,
                     m_terminal.data() + size_t(w) * 4 + lineBytes,
                     (size_t(w) * (h - 4) - lineBytes) * 4);
        std::fill(m_terminal.end() - std::ptrdiff_t(lineBytes) - std::ptrdiff_t(w) * 4,
                  m_terminal.end(), kTermPaper);
    }

    void newLine() {
        m_col = 0;
        if (++m_line >= lines()) {
            m_line = lines() - 1;
            scrollTerminal();
        }
    }

    int lines() const { return std::max(1, (m_window.height() - 8) / kLine); }
    int cols() const { return std::max(1, (m_window.width() - 8) / kCell); }

    // Frame by frame: a prompt, a command typed three frames a key, then a
    // burst of output lines, then the next prompt.
    void stepTerminal(int n) {
        std::mt19937 rng(uint32_t(n) * 40503u + 11);
        if (m_typed < m_command) {
            if (n % 3 == 0) {
                if (m_col >= cols())
                    newLine();
                putChar(m_col++, m_line, uint32_t(rng()));
                ++m_typed;
            }
        } else if (m_output > 0) {
            if (n % 2 == 0) {
                newLine();
                const int length = 10 + int(rng() % uint32_t(std::max(1, cols() - 10)));
                for (int c = 0; c < length && c < cols(); ++c)
                    putChar(c, m_line, uint32_t(rng()));
                --m_output;
            }
        } else {
            newLine();
            for (int c = 0; c < 2; ++c)
                putChar(m_col++, m_line, 0x24u + uint32_t(c));
            m_command = 8 + int(rng() % 24);
            m_typed = 0;
            m_output = 2 + int(rng() % 12);
        }
    }

    void paintTerminal(int n) {
        if (n < m_termFrame) {
            m_terminal.assign(m_terminal.size(), kTermPaper);
            m_termFrame = 0;
            m_line = m_col = m_typed = m_command = m_output = 0;
        }
        for (; m_termFrame <= n; ++m_termFrame)
            stepTerminal(m_termFrame);
        const int w = m_window.width(), h = m_window.height();
        for (int y = 0; y < h; ++y)
            std::memcpy(row(m_window.top() + y) + m_window.left(),
                        m_terminal.data() + size_t(y) * w, size_t(w) * 4);
        // The cursor block blinks twice a second.
        if ((n / 15) % 2 == 0) {
            const int x0 = 4 + std::min(m_col, cols() - 1) * kCell, y0 = 4 + m_line * kLine;
            for (int y = y0 + 1; y < y0 + kLine - 1 && y < h; ++y)
                for (int x = x0; x < x0 + kCell - 1 && x < w; ++x)
                    row(m_window.top() + y)[m_window.left() + x] = kTermInk;
        }
    }

    TakeContent m_content;
    QRect m_window;
    QImage m_screen;
    std::vector<uint32_t> m_page;
    std::vector<Gear> m_gears;
    std::vector<std::vector<std::pair<float, float>>> m_polar;
    std::vector<uint32_t> m_terminal;
    int m_termFrame = 0;
    int m_line = 0, m_col = 0, m_typed = 0, m_command = 0, m_output = 0;
};

} // namespace sc::test
