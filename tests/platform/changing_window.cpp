// SPDX-License-Identifier: GPL-3.0-or-later
// A full-screen window for the Wayland tests whose picture changes on
// command: it prints "READY <width> <height>" once shown, then for every
// line "next" on its input draws the next picture and prints "STEP <n>"
// once it is on the screen; "quit" ends it. With --animate it draws a new
// picture 30 times a second by itself (for the benchmarks).
#include <QApplication>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

class ChangingWindow : public QWidget {
public:
    ChangingWindow() {
        setWindowTitle(QStringLiteral("Changing window"));
        setCursor(Qt::BlankCursor);
    }

    void next(bool announce = true) {
        ++m_step;
        m_announce = announce;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Blocks of colours that differ with the step and the place, so a
        // picture shifted or taken at another step never matches.
        const int cols = 16, rows = 9;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const int v = (m_step * 37 + r * 11 + c * 23) % 256;
                p.fillRect(QRect(c * width() / cols, r * height() / rows, width() / cols + 1,
                                 height() / rows + 1),
                           QColor(v, (v * 7 + m_step * 50) % 256, (255 - v + c * 9) % 256));
            }
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setPixelSize(120);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_step));
        if (!m_shown) {
            m_shown = true;
            // The compositor shows the first picture a moment after it is
            // drawn.
            QTimer::singleShot(500, this, [this] {
                std::printf("READY %d %d\n", width(), height());
                std::fflush(stdout);
            });
        } else if (m_announce) {
            m_announce = false;
            QTimer::singleShot(200, this, [step = m_step] {
                std::printf("STEP %d\n", step);
                std::fflush(stdout);
            });
        }
    }

private:
    int m_step = 0;
    bool m_shown = false;
    bool m_announce = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ChangingWindow window;
    window.showFullScreen();
    QTimer animation;
    const bool animate = app.arguments().contains(QStringLiteral("--animate"));
    if (animate) {
        QObject::connect(&animation, &QTimer::timeout, [&] { window.next(false); });
        animation.start(33);
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // An animation runs on without commands until it is ended.
            if (animate)
                input.setEnabled(false);
            else
                app.quit();
            return;
        }
        pending.append(buffer, int(n));
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "next")
                window.next();
            else if (line == "quit")
                app.quit();
        }
    });
    return app.exec();
}
