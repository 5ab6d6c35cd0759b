// SPDX-License-Identifier: GPL-3.0-or-later
// A small window for the accessibility tests: one button and one line edit.
// Prints "READY x y width height x y width height" (the screen rectangles of
// the button and of the edit) once the window is shown, then runs until it is
// closed or its standard input ends. Each line "caret" on standard input is
// answered with "CARET x y width height", the edit's text cursor on the
// screen.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <unistd.h>

// Shows its text cursor's place.
class Edit : public QLineEdit {
public:
    using QLineEdit::cursorRect;
    using QLineEdit::QLineEdit;
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Accessible test window");
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton("Press Me", &window);
    auto* edit = new Edit(&window);
    edit->setAccessibleName("Your name");
    layout->addWidget(button);
    layout->addWidget(edit);
    window.setGeometry(200, 200, 320, 160);
    window.show();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        if (QByteArray(buffer, int(n)).contains("caret")) {
            const QRect c = edit->cursorRect().translated(edit->mapToGlobal(QPoint(0, 0)));
            std::printf("CARET %d %d %d %d\n", c.x(), c.y(), c.width(), c.height());
            std::fflush(stdout);
        }
    });
    // Report once the window is on the screen and has kept its place for a
    // moment (the window manager may still move it right after mapping).
    QTimer poll;
    QRect last;
    int steady = 0;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            return;
        const QRect r(button->mapToGlobal(QPoint(0, 0)), button->size());
        steady = r == last ? steady + 1 : 0;
        last = r;
        if (steady < 2)
            return;
        poll.stop();
        const QRect e(edit->mapToGlobal(QPoint(0, 0)), edit->size());
        std::printf("READY %d %d %d %d %d %d %d %d\n", r.x(), r.y(), r.width(), r.height(), e.x(),
                    e.y(), e.width(), e.height());
        std::fflush(stdout);
    });
    poll.start(50);
    return app.exec();
}
