// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A published movie made by hand around the movie runtime, written the way
// the movie build writes one: the runtime's code lifted from its template
// movie, the movie data, the movie-level sprites from the data folder's
// templates, and scene sprites with their frame labels, picture, cursor,
// transition, objects and end actions.

#include "flash/label_text.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_parser.h"
#include "flash/swf_reader_tags.h"
#include "flash/swf_sprite.h"
#include "flash/swf_tag_code.h"

#include <QImage>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sc::test {

// Assembles a playable movie in memory by appending tags to one TKMovie, so the order of calls is
// the order of tags in the saved movie. The free functions make the placements, and
// TestMovieBuilder defines sprites, places them on the main timeline by depth and binds them to
// runtime classes. Settings travel to the runtime as frame label text on those sprites. A scene is
// described by a TestScene and becomes nested sprites shown on a single main frame. Tags added
// between two frame ends share a frame, so the movie-level sprites have to be added before the
// first scene to be present there.
inline std::unique_ptr<FCTPlaceObject2> place(uint16_t depth, uint16_t id, double x = 0,
                                              double y = 0, std::string name = {},
                                              uint16_t clipDepth = 0, double scale = 1) {
    // Positions are stored in twips, 20 to a pixel, with the fraction cut off: x = 12.5 gives 250.
    // The scale flag is set only when scale differs from 1.
    FMatrix m(scale != 1, Fixed16::fromDouble(scale), Fixed16::fromDouble(scale), false, 0, 0,
              Twips(int32_t(x * 20)), Twips(int32_t(y * 20)));
    // A character is put at an empty depth here, while moveTo sets the other flag for a depth
    // already in use. The clip flag follows from clipDepth, so 0 gives an ordinary placement.
    return std::make_unique<FCTPlaceObject2>(clipDepth != 0, false, true, false, depth, id, m,
                                             std::nullopt, 0, std::move(name), clipDepth);
}

// Carries no character id, so something must already sit at the depth. The matrix replaces the old
// one: x and y are absolute positions, and a scale given to place() is lost.
inline std::unique_ptr<FCTPlaceObject2> moveTo(uint16_t depth, double x, double y) {
    FMatrix m(false, Fixed16::one(), Fixed16::one(), false, 0, 0, Twips(int32_t(x * 20)),
              Twips(int32_t(y * 20)));
    return std::make_unique<FCTPlaceObject2>(false, false, false, true, depth, 0, m, std::nullopt,
                                             0, std::string(), 0);
}

// One scene as the scene writer would write it.
struct TestScene {
    // Decides the depth of the scene on the main timeline, not its order there, which follows the
    // calls to scene().
    int index = 0;                 // in the project's scene list
    // Alpha comes first, so the default is opaque red.
    uint32_t color = 0xFFFF0000;   // the picture, one colour
    int width = 400, height = 300; // of the picture
    int length = 30;               // content frames
    std::string transition;        // "" for none
    int transitionLength = 0;      // frames (0 plays 30)
    std::string placement;         // the "dr" block body, "" for the picture at its size
    std::string border = "0,0,0,"; // the "bp" block body
    bool hasAudio = false;
    std::string endAction;            // "ea" block body, "" for none
    // Content frames count from 1 and exclude the transition.
    std::map<int, std::string> marks; // content frame -> "ma" block body
    // Cursor: a yellow 12-pixel pointer at pointerAt(frame), picture pixels
    // from the picture's centre, and a click at clickFrame (0: none).
    std::function<std::pair<double, double>(int)> pointerAt;
    // Looked at only when pointerAt is set.
    int clickFrame = 0;
    // An object wrapped by "scbase" with this label, a 40-pixel green square
    // centred at objectAt (movie pixels), on every content frame.
    std::string objectLabel;
    std::pair<double, double> objectAt{0, 0};
    // A continue button ("sccontinuebtn", a 60 x 30 blue box with the label
    // continueLabel) placed at content frame continueAt (0: none), centred
    // at continueXY (movie pixels).
    int continueAt = 0;
    std::string continueLabel = "0,0,0,0,1000000,1000000,1,0,0";
    std::pair<double, double> continueXY{0, 0};

    // Without a transition name the result is 0 whatever transitionLength says. With one, a length
    // of 12 gives 12, and 0 or less gives 30.
    int transitionFrames() const {
        return transition.empty() ? 0 : (transitionLength > 0 ? transitionLength : 30);
    }
    int totalFrames() const { return transitionFrames() + length; }
};

// Depths on the main timeline are shared by hand: movieData uses 1, mask 2, background 3 and
// scenes 50 upwards.
class TestMovieBuilder {
public:
    TestMovieBuilder(int width, int height) : m_width(width), m_height(height) {
        // At 30 frames a second the default 30 content frames last one second.
        m_movie.setFrameRate(30);
        m_movie.setSize(width, height);
        m_movie.setVersion(10);
        // The attributes tag has to lead the file, and without its ActionScript 3 flag the player
        // would not run DoABC code.
        m_movie.addObject(std::make_unique<FCTFileAttributes>(FCTFileAttributes::kActionScript3));
        m_movie.addObject(std::make_unique<FCTSetBackgroundColor>(FColor(74, 74, 74)));
    }

    TKMovie& movie() { return m_movie; }

    // The DoABC tags of the runtime and the binding of the main timeline.
    bool addCode(const std::filesystem::path& runtime, std::string& error,
                 const std::string& mainClass = "scmovie") {
        TKP_Parser parser;
        if (Status loaded = parser.loadFromFile(runtime); !loaded) {
            error = loaded.message();
            return false;
        }
        int moved = 0;
        // Tags other than DoABC are dropped with the parser's list, so nothing of the template's
        // own timeline gets in.
        for (std::unique_ptr<TKP_Tag>& tag : parser.takeTags())
            if (tag->code() == SwfTag::DoABC) {
                m_movie.addObject(std::move(tag));
                ++moved;
            }
        // Character id 0 stands for the main timeline in a SymbolClass tag. The class it names has
        // to come from the code added just before.
        m_movie.addObject(std::make_unique<FCTSymbolClass>(0, mainClass));
        // False with error left untouched means the file loaded but held no DoABC tag.
        return moved > 0;
    }

    // A one-frame sprite holding a label.
    uint16_t labelSprite(const std::string& label) {
        // The label comes before the ShowFrame so that it belongs to the sprite's first frame. The
        // sprite is only defined here, and placing and binding it is up to the caller.
        auto s = std::make_unique<FDTSprite>(m_movie);
        s->addObject(std::make_unique<FCTFrameLabel>(label));
        s->addObject(std::make_unique<FCTShowFrame>());
        return m_movie.addObject(std::move(s))->characterId();
    }

    void bind(uint16_t id, const std::string& cls) {
        m_movie.addObject(std::make_unique<FCTSymbolClass>(id, cls));
    }

    // Ends no frame, so the placement and the binding take effect with the next showFrame() or
    // scene().
    void movieData(const std::string& label, const std::string& cls = "scmoviedata") {
        const uint16_t id = labelSprite(label);
        m_movie.addObject(place(1, id, 0, 0, "moviedata"));
        bind(id, cls);
    }

    void mask() {
        const uint16_t id = m_movie.addRectangleShape({0, 0, m_width, m_height}, 0, 0, 255, 0);
        // A clip depth of 10000 makes the shape at depth 2 clip depths 3 to 10000. That covers the
        // background and the scenes but not the movie data at depth 1.
        m_movie.addObject(place(2, id, 0, 0, {}, 10000));
    }

    // A template movie of the data folder as a sprite with a label.
    uint16_t templateSprite(const std::filesystem::path& file, const std::string& label) {
        auto s = std::make_unique<TKP_TagDefineSprite>();
        s->loadFromFile(file);
        ConversionList list;
        // The template numbers its characters on its own, so they are renumbered against this
        // movie before the sprite goes in. The new id is read before the move, which leaves s
        // empty.
        s->remapCharacterIds(list, m_movie);
        s->setFrameLabel(label);
        const uint16_t id = s->newId();
        m_movie.addObject(std::move(s));
        return id;
    }

    // Pick a depth that movieData, mask, background and the scenes leave free.
    void placeTemplate(const std::filesystem::path& file, const std::string& label, uint16_t depth,
                       const std::string& name, const std::string& cls) {
        const uint16_t id = templateSprite(file, label);
        m_movie.addObject(place(depth, id, 0, 0, name));
        bind(id, cls);
    }

    void background(const std::string& label) {
        // The inner sprite is defined first because a character must exist in the movie before a
        // placement refers to it. It stays empty and serves as the named child "mcback".
        auto inner = std::make_unique<FDTSprite>(m_movie);
        inner->addObject(std::make_unique<FCTShowFrame>());
        const uint16_t innerId = m_movie.addObject(std::move(inner))->characterId();
        auto outer = std::make_unique<FDTSprite>(m_movie);
        outer->addObject(place(1, innerId, 0, 0, "mcback"));
        outer->addObject(std::make_unique<FCTFrameLabel>(label));
        outer->addObject(std::make_unique<FCTShowFrame>());
        const uint16_t id = m_movie.addObject(std::move(outer))->characterId();
        m_movie.addObject(place(3, id, 0, 0, "showimg"));
        bind(id, "scshowimg");
    }

    void showFrame() { m_movie.addObject(std::make_unique<FCTShowFrame>()); }
    void frameLabel(const std::string& l) { m_movie.addObject(std::make_unique<FCTFrameLabel>(l)); }
    void remove(uint16_t depth) { m_movie.addObject(std::make_unique<FCTRemoveObject2>(depth)); }

    // The scene at main frame "F" + position; the previous scene's sprite is
    // removed.
    void scene(int position, const TestScene& s) {
        // The number in the label is the position handed in, not s.index, so scenes can be shown
        // in another order than the project's list.
        frameLabel("F" + std::to_string(position));
        const uint16_t id = sceneSprite(s);
        // 0 means no scene has been placed yet, as scene depths start at 50. Removing first also
        // frees the depth when two scenes in a row share an index.
        if (m_lastSceneDepth)
            remove(m_lastSceneDepth);
        // Indexes 0, 1 and 3 give depths 50, 52 and 56.
        m_lastSceneDepth = uint16_t(2 * s.index + 50);
        m_movie.addObject(place(m_lastSceneDepth, id));
        bind(id, "scslide");
        showFrame();
    }

    Status save(const std::filesystem::path& file) { return m_movie.saveToFile(file); }

private:
    uint16_t sceneSprite(const TestScene& s) {
        QImage picture(s.width, s.height, QImage::Format_ARGB32);
        picture.fill(s.color);
        const uint16_t bitmap = m_movie.addBitmap32(picture, 0, 0, false);
        // The bitmap is wrapped in a sprite so that the scene can place it under an instance name.
        auto image = std::make_unique<FDTSprite>(m_movie);
        image->addObject(place(1, bitmap));
        image->addObject(std::make_unique<FCTShowFrame>());
        const uint16_t imageId = m_movie.addObject(std::move(image))->characterId();

        // The pointer: a picture sprite bound to "scpointer" inside a wrapper.
        uint16_t pointer = 0;
        // Ids left at 0 below mean the scene has no such part, and the frame loop tests them for
        // that.
        if (s.pointerAt) {
            // The square starts at the origin, so pointerAt gives its top-left corner, unlike the
            // object and the button, which are drawn around theirs.
            const uint16_t dot = m_movie.addRectangleShape({0, 0, 12, 12}, 0, 0xFFFFFF00, 255, 0);
            auto p1 = std::make_unique<FDTSprite>(m_movie);
            p1->addObject(place(1, dot));
            p1->addObject(std::make_unique<FCTShowFrame>());
            const uint16_t p1Id = m_movie.addObject(std::move(p1))->characterId();
            bind(p1Id, "scpointer");
            auto p2 = std::make_unique<FDTSprite>(m_movie);
            p2->addObject(place(1, p1Id));
            p2->addObject(std::make_unique<FCTShowFrame>());
            pointer = m_movie.addObject(std::move(p2))->characterId();
        }
        uint16_t object = 0;
        if (!s.objectLabel.empty()) {
            const uint16_t square =
                m_movie.addRectangleShape({-20, -20, 20, 20}, 0, 0xFF00C000, 255, 0);
            auto w1 = std::make_unique<FDTSprite>(m_movie);
            w1->addObject(place(1, square));
            w1->addObject(std::make_unique<FCTFrameLabel>(s.objectLabel));
            w1->addObject(std::make_unique<FCTShowFrame>());
            const uint16_t w1Id = m_movie.addObject(std::move(w1))->characterId();
            bind(w1Id, "scbase");
            // The class is bound to the inner sprite and the scene places this outer one, so the
            // position sits on the wrapper.
            auto w2 = std::make_unique<FDTSprite>(m_movie);
            w2->addObject(place(1, w1Id));
            w2->addObject(std::make_unique<FCTShowFrame>());
            object = m_movie.addObject(std::move(w2))->characterId();
        }

        uint16_t button = 0;
        if (s.continueAt > 0) {
            const uint16_t box =
                m_movie.addRectangleShape({-30, -15, 30, 15}, 0, 0xFF2040E0, 255, 0);
            auto b = std::make_unique<FDTSprite>(m_movie);
            b->addObject(place(1, box));
            b->addObject(std::make_unique<FCTFrameLabel>(s.continueLabel));
            b->addObject(std::make_unique<FCTShowFrame>());
            button = m_movie.addObject(std::move(b))->characterId();
            bind(button, "sccontinuebtn");
        }

        // Two timelines are filled side by side. Both must get one ShowFrame per frame,
        // totalFrames() in all, or the cursor would drift from the picture.
        auto cursor = std::make_unique<FDTSprite>(m_movie);
        auto scene = std::make_unique<FDTSprite>(m_movie);
        const int trFrames = s.transitionFrames();
        // Blocks have the form name|body and end with "$sc$".
        std::string first =
            "bf|0$sc$mi|0$sc$bp|" + s.border + "$sc$hs|" + (s.hasAudio ? "1" : "0") + "$sc$";
        // Without a placement the block gives half the size in thousandths, then the size: 400 x
        // 300 yields 200000,150000,400,300 and the fixed rest.
        first +=
            "dr|" +
            (s.placement.empty()
                 ? std::to_string(s.width * 500) + "," + std::to_string(s.height * 500) + "," +
                       std::to_string(s.width) + "," + std::to_string(s.height) + ",0,0,0,1000,"
                 : s.placement) +
            "$sc$";
        first += "sr|0,0," + std::to_string(s.width) + "," + std::to_string(s.height) + "$sc$";
        scene->addObject(std::make_unique<FCTFrameLabel>(first));
        // Starts 5000 pixels to the right, outside a movie of ordinary size.
        scene->addObject(place(5, imageId, 5000, 0, "slideimg"));
        // The cursor sprite is defined after its frames, before the scene sprite.
        const uint16_t cursorId = cursor->characterId();
        // Higher depths draw in front: the transition at 4, the picture at 5, the cursor at 7, the
        // object at 30 and the button at 31.
        scene->addObject(place(7, cursorId, 0, 0, "slidecursor"));
        if (trFrames > 0) {
            const uint16_t tr =
                labelSprite(s.transition + "$p$" + std::to_string(s.transitionLength) + "$p$$sc$");
            // The label keeps transitionLength as given, so a length of 0 is written as 0 although
            // 30 frames are laid down below.
            bind(tr, "sctransition");
            scene->addObject(place(4, tr, 0, 0, "tr"));
            // The label follows the ShowFrame and so lands on the next frame. With 30 transition
            // frames, frames 2 to 31 are labelled, the last being the first content frame.
            for (int i = 0; i < trFrames; ++i) {
                scene->addObject(std::make_unique<FCTShowFrame>());
                scene->addObject(std::make_unique<FCTFrameLabel>("ic|$sc$"));
                cursor->addObject(std::make_unique<FCTShowFrame>());
            }
            // No ShowFrame lies between this and the content loop, so the transition is gone on
            // the first content frame.
            scene->addObject(std::make_unique<FCTRemoveObject2>(4));
        }
        for (int r = 0; r < s.length; ++r) {
            const int f = r + 1;
            std::string label;
            if (auto it = s.marks.find(f); it != s.marks.end())
                label += "ma|" + it->second + "$sc$";
            if (f == s.length && !s.endAction.empty())
                label += "ea|" + s.endAction + "$sc$";
            // The first content frame already has a label, either the scene's own or the last "ic"
            // one, so marks and an end action due there are not written.
            if (r > 0 && !label.empty())
                scene->addObject(std::make_unique<FCTFrameLabel>(label));
            // One placement is enough, as an object stays at its depth on the following frames.
            if (object && r == 0)
                scene->addObject(place(30, object, s.objectAt.first, s.objectAt.second));
            if (button && f == s.continueAt)
                scene->addObject(place(31, button, s.continueXY.first, s.continueXY.second));
            if (pointer) {
                const auto [x, y] = s.pointerAt(f);
                // The first content frame puts the pointer at depth 101, which the later moves
                // rely on: 30 frames make one placement and 29 moves.
                if (r == 0)
                    cursor->addObject(place(101, pointer, x, y));
                else
                    cursor->addObject(moveTo(101, x, y));
                if (f == s.clickFrame) {
                    const uint16_t click = labelSprite("-65536,32,0$sc$");
                    bind(click, "scmouseclick");
                    cursor->addObject(std::make_unique<FCTRemoveObject2>(8));
                    // The click sits where the pointer is on this frame and stays there while the
                    // pointer above it moves on.
                    cursor->addObject(place(8, click, x, y));
                }
            }
            scene->addObject(std::make_unique<FCTShowFrame>());
            cursor->addObject(std::make_unique<FCTShowFrame>());
        }
        // The move empties cursor, which is why its id was read earlier.
        m_movie.addObject(std::move(cursor));
        bind(cursorId, "scslidecursor");
        return m_movie.addObject(std::move(scene))->characterId();
    }

    TKMovie m_movie;
    int m_width, m_height;
    uint16_t m_lastSceneDepth = 0;
};

} // namespace sc::test
