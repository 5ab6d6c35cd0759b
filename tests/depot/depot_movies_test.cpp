// SPDX-License-Identifier: GPL-3.0-or-later
// Every movie of the data folder, and the probe movies built beside it, must
// parse with an independent parser and play in the player without errors.

#include "depot_test_support.h"
#include "flash/swf_parser.h"
#include "flash/swf_reader_tags.h"
#include "flash/swf_tag_code.h"
#include "ruffle_check.h"
#include "swf_check.h"
#include "test_support.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace sc::test;

namespace {

// The movies a user would play: the data folder's and the two probes (the
// probe's sprite library is only an input of the compiler). Of the object
// transitions, which differ between speeds only in their frame count, the
// short ones stand for all three speeds, to keep the player's time down.
std::vector<fs::path> playableMovies() {
    std::vector<fs::path> movies;
    for (const fs::path& m : moviesBelow(builtDepot()))
        if (m.extension() != ".kvb" || m.stem().string().ends_with(" short"))
            movies.push_back(m);
    movies.push_back(probeDir() / "probe.swf");
    movies.push_back(probeDir() / "probe-merged.swf");
    return movies;
}

bool hasCode(const fs::path& movie) {
    sc::TKP_Parser p;
    if (!p.loadFromFile(movie))
        return true;
    for (const auto& tag : p.tags())
        if (tag->code() == sc::SwfTag::DoABC)
            return true;
    return false;
}

} // namespace

TEST(DepotMovies, EveryMovieParsesWithTheOutsideParser) {
    std::vector<fs::path> movies = moviesBelow(builtDepot());
    for (const fs::path& m : moviesBelow(probeDir()))
        movies.push_back(m);
    ASSERT_FALSE(movies.empty());
    for (const fs::path& movie : movies)
        expectOutsideParserAccepts(movie);
}

TEST(DepotMovies, EveryMovieLoadsInThePlayerWithoutErrors) {
    SC_SKIP_WITHOUT_RUFFLE();
    TempDir shots;
    const std::vector<fs::path> movies = playableMovies();
    std::vector<RuffleMovie> jobs;
    for (size_t i = 0; i < movies.size(); ++i) {
        RuffleMovie m{movies[i]};
        // Long enough for start-up code and a few frames of every timeline.
        m.options["settleMs"] = hasCode(movies[i]) ? 1000 : 300;
        m.steps = {screenshotStep(shots / (std::to_string(i) + ".png"))};
        jobs.push_back(m);
    }
    const std::vector<RuffleResult> results = playInRuffle(jobs);
    ASSERT_EQ(results.size(), jobs.size());
    for (size_t i = 0; i < results.size(); ++i) {
        expectPlaysWithoutErrors(results[i]);
        // A picture of each movie as it plays, kept for review.
        const fs::path png = shots / (std::to_string(i) + ".png");
        const std::vector<uint8_t> bytes = fs::exists(png) ? readFile(png) : std::vector<uint8_t>{};
        ASSERT_GE(bytes.size(), 8u) << results[i].describe();
        EXPECT_EQ(bytes[1], 'P');
        const fs::path depotRel = fs::relative(movies[i], builtDepot());
        std::string name = depotRel.empty() || *depotRel.begin() == ".."
                               ? "probe/" + movies[i].filename().string()
                               : depotRel.string();
        std::replace(name.begin(), name.end(), '/', '-');
        keepArtifact(png, "DepotMovies." + name + ".png");
    }
}
