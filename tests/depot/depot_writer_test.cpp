// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/common_unit.h"
#include "depot_test_support.h"
#include "flash/swf_parser.h"
#include "flash/swf_reader_tags.h"
#include "flash/swf_tag_code.h"
#include "status_assert.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace sc;
using namespace sc::test;

namespace {

// Checks the generator's folder command and the merging of compiled code into a movie. The folder
// tests run the program and compare the disk with kDepotSubFolders, the list this helper walks.
// The merge tests parse movies from the probe folder, using tagsOf() to pick tags by code and
// symbolClasses() to decode class bindings, or run the merge on unusable input. Generator runs
// that write use a temporary folder, so the built one stays as it is.
void expectEverySubFolder(const fs::path& depot) {
    for (const DepotSubFolder& sub : kDepotSubFolders)
        EXPECT_TRUE(fs::is_directory(depot / sub.relative)) << sub.name << ": " << sub.relative;
}

// The pointers refer to tags owned by the parser, which must outlive the returned list. Tags keep
// their order in the file.
std::vector<const TKP_Tag*> tagsOf(const TKP_Parser& parser, uint16_t code) {
    std::vector<const TKP_Tag*> out;
    for (const auto& tag : parser.tags())
        if (tag->code() == code)
            out.push_back(tag.get());
    return out;
}

// The (character, class) pairs of SymbolClass tags, in order.
std::vector<std::pair<int, std::string>> symbolClasses(const TKP_Parser& parser) {
    std::vector<std::pair<int, std::string>> out;
    for (const TKP_Tag* tag : tagsOf(parser, SwfTag::SymbolClass)) {
        const std::vector<uint8_t>& d = tag->data();
        size_t p = 2;
        // The data is a 16-bit little-endian count, then for each entry a 16-bit id and a
        // zero-terminated name. Bytes 01 00 05 00 'a' 00 give one pair, (5, "a"). The size check
        // ends the loop early if the data is shorter than the count promises.
        for (int n = d.size() >= 2 ? d[0] | d[1] << 8 : 0; n > 0 && p + 2 < d.size(); --n) {
            const int id = d[p] | d[p + 1] << 8;
            p += 2;
            std::string name;
            while (p < d.size() && d[p])
                name += char(d[p++]);
            // Steps over the terminating zero to the next id.
            ++p;
            out.emplace_back(id, name);
        }
    }
    return out;
}

} // namespace

TEST(DepotFolders, TheBuildMakesEverySubFolder) {
    expectEverySubFolder(builtDepot());
}

TEST(DepotFolders, AreMadeFromNothingAndAgainOverAnExistingTree) {
    TempDir dir;
    const fs::path depot = dir / "share/Depot";
    // The first run has to create the parent "share" as well; the second must succeed although
    // every folder already exists.
    for (int run = 0; run < 2; ++run) {
        GeneratorRun r = runGenerator({"folders", qpath(depot)});
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    expectEverySubFolder(depot);
}

TEST(DepotFolders, AFileInTheWayFailsTheCommand) {
    TempDir dir;
    writeFile(dir / "Depot", {'x'});
    GeneratorRun r = runGenerator({"folders", qpath(dir / "Depot")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("cannot create"), std::string::npos) << r.output;
}

TEST(DepotCode, IsLiftedUnchangedIntoTheMovieOurWriterBuilds) {
    TKP_Parser compiled, merged;
    ASSERT_TRUE(test::isOk(compiled.loadFromFile(probeDir() / "probe-code.swf")));
    ASSERT_TRUE(test::isOk(merged.loadFromFile(probeDir() / "probe-merged.swf")));

    const auto code = tagsOf(compiled, SwfTag::DoABC);
    const auto lifted = tagsOf(merged, SwfTag::DoABC);
    ASSERT_FALSE(code.empty());
    // Equal counts are required before the loop indexes both lists with the same i.
    ASSERT_EQ(lifted.size(), code.size());
    for (size_t i = 0; i < code.size(); ++i)
        EXPECT_EQ(lifted[i]->data(), code[i]->data()) << "DoABC " << i;

    // The compiler's own binding of its boot class stays behind.
    const auto classes = symbolClasses(merged);
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0].second, "scslide");
    EXPECT_NE(classes[0].first, 0);
    // In SymbolClass, character 0 binds the class of the main timeline, so scprobemovie is the
    // movie's own class, while scslide belongs to a real character.
    EXPECT_EQ(classes[1], (std::pair<int, std::string>(0, "scprobemovie")));
    EXPECT_EQ(merged.frameCount(), 2);
}

TEST(DepotCode, AMergeWithoutCodeFailsAndWritesNothing) {
    TempDir dir;
    writeFile(dir / "text.swf", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'});
    struct Case {
        const char* what;
        fs::path input;
        const char* message;
    };
    const Case cases[] = {
        {"missing file", dir / "missing.swf", "File does not exist"},
        {"not a movie", dir / "text.swf", ""},
        {"movie without code", probeDir() / "probe-library.swf", "no DoABC tag"},
    };
    for (const Case& c : cases) {
        const fs::path out = dir / "out.swf";
        GeneratorRun r = runGenerator({"probe-merge", qpath(c.input), qpath(out)});
        EXPECT_EQ(r.exitCode, 1) << c.what << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ": " << r.output;
        // All cases share one output path, so each run must leave it absent, including any partly
        // written file.
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
}
