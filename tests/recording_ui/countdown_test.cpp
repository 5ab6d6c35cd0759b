// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/countdown.h"

#include "recording_ui_support.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Checks that the countdown before a take comes to an end when its movie is missing or can't be
// played. runCountdown() returns only when the countdown is over, but runs the event loop
// meanwhile, so a timer in the test can watch the form through TCountForm::current().
TEST(Countdown, MissingMovieCountsAndEnds) {
    test::application();
    test::TempDir dir;
    CountdownOptions options;
    options.movieFile = QString::fromStdString((dir.path() / "Misc" / "counter.swf").string());
    options.seconds = 2;
    std::vector<int> shown;
    QTimer probe;
    // Looks every 50 ms and notes a number only when it changes, so two seconds of counting leave
    // just 2 and 1.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (TCountForm* f = TCountForm::current(); f && f->isVisible())
            if (shown.empty() || shown.back() != f->shownNumber())
                shown.push_back(f->shownNumber());
    });
    probe.start(50);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(TCountForm::runCountdown(nullptr, options), CountdownEnd::Native);
    const qint64 ms = t.elapsed();
    // 200 ms less than the two seconds, to allow for timer inaccuracy.
    EXPECT_GE(ms, 1800);
    EXPECT_LT(ms, 4000);
    EXPECT_EQ(shown, (std::vector<int>{2, 1}));
    EXPECT_EQ(TCountForm::current(), nullptr);
}

TEST(Countdown, UnplayableMovieDoesNotHang) {
    test::application();
    test::TempDir dir;
    const auto file = dir.path() / "counter.swf";
    test::writeFile(file,
                    std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'});
    CountdownOptions options;
    options.movieFile = QString::fromStdString(file.string());
    options.seconds = 1;
    // One second for the movie and one for counting stay well below the limit of 5.
    options.movieTimeoutMs = 1000;
    QElapsedTimer t;
    t.start();
    const CountdownEnd end = TCountForm::runCountdown(nullptr, options);
    EXPECT_NE(end, CountdownEnd::MovieQuit);
    EXPECT_LT(t.elapsed(), 5000);
}

} // namespace
} // namespace sc
