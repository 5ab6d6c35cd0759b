// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/menu_bar.h"

#include "common/text_utils.h"
#include "flash/label_text.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "model/action_labels.h"
#include "model/click_action.h"
#include "model/project.h"
#include "model/timeline_marks.h"
#include "publishing/movie_sprites.h"

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>

namespace sc {

namespace {

// Turns "menu.xml" into the menu sprite of a movie. addMenuBar drives the steps: readMenuFile
// streams the file into a TKMenuFile, resolveMenuTargets rewrites the scene targets in place, and
// menuLabels flattens sizes, style and entries into strings. Those strings become the frame labels
// of the sprite, one frame per string, so their order is the format. Targets must be resolved
// before the labels are made, because the labels copy the action and parameters as they stand. A
// file that cannot be read costs the movie its menu bar, not the build.
constexpr const char* kField = "$p$";
// Menus and items share this limit: 10,000 entries together pass, the next one makes the read
// fail.
constexpr int kMaxMenuEntries = 10000;

// Parses twice with different fallbacks: text that is no number yields 0 and then 1, which differ,
// while "7" yields 7 both times. This tells a stored "0" from unreadable text.
bool isNumber(const std::string& text) {
    return parseStoredInt(text, 0) == parseStoredInt(text, 1);
}

// The reader must stand on the start element. A missing attribute gives an empty string here, not
// an error, and the items are left to the caller.
TKMenuEntry readEntry(const QXmlStreamReader& xml) {
    const QXmlStreamAttributes a = xml.attributes();
    TKMenuEntry e;
    e.name = a.value("name").toString().toStdString();
    e.action = a.value("Action").toString().toStdString();
    e.paramA = a.value("ParamA").toString().toStdString();
    e.paramB = a.value("ParamB").toString().toStdString();
    return e;
}

// The frame of a scene's sprite that a menu target lands on.
int32_t targetFrame(TKSlide& scene, const std::string& paramB, bool mp4Shell) {
    const int32_t mark = parseStoredInt(paramB, 0);
    // The transition frames stand before the scene's content, so a mark at frame 30 behind a
    // 10-frame transition is frame 40 of the sprite. For the MP4 shell they are left out, and the
    // caller converts the content frame to video frames itself.
    const int32_t transition = mp4Shell ? 0 : sceneTransitionFrames(scene);
    int32_t frame = 0;
    if (mark == TKClickAction::kSceneStartMark) {
        frame = 1;
    } else if (mark == TKClickAction::kSceneEndMark) {
        frame = scene.calcLength() + transition;
    } else {
        const TKTimelineMarks& marks = scene.marks();
        for (int i = 0; i < marks.getCount(); ++i)
            if (marks.getMark(i)->id() == mark) {
                frame = marks.getMark(i)->getFrame() + transition;
                break;
            }
    }
    // Frames count from 1. A mark the scene does not have leaves 0, which lands on the scene's
    // first frame.
    return frame == 0 ? 1 : frame;
}

} // namespace

// The first match in file order wins. A missing attribute gives an empty string, so menuLabels
// still writes a field for it and the fields after it keep their places.
std::string TKMenuFile::StyleChild::attribute(const std::string& name) const {
    for (const auto& [key, value] : attributes)
        if (key == name)
            return value;
    return {};
}

// Children are told apart by position alone; element names are not checked. The loops end the same
// way at a closing tag and at broken XML, so the error tests after them decide whether the result
// counts.
Result<TKMenuFile> readMenuFile(const std::filesystem::path& file) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly))
        return Error{ErrorKind::Io, "The menu bar file " + file.string() + " cannot be read."};
    QXmlStreamReader xml(&f);
    TKMenuFile menu;
    int entries = 0;
    if (!xml.readNextStartElement())
        return Error{ErrorKind::Malformed,
                     "The menu bar file " + file.string() + " holds no menu."};
    int child = 0;
    while (xml.readNextStartElement()) {
        ++child;
        if (child == 1) {
            // The first child is passed over unread. Without the skip the next read would step
            // into its children instead of on to its sibling.
            xml.skipCurrentElement();
        } else if (child == 2) {
            while (xml.readNextStartElement()) {
                TKMenuFile::StyleChild s;
                s.element = xml.name().toString().toStdString();
                // The attributes must be copied before skipCurrentElement, which moves the reader
                // off this start element.
                for (const QXmlStreamAttribute& a : xml.attributes())
                    s.attributes.emplace_back(a.name().toString().toStdString(),
                                              a.value().toString().toStdString());
                menu.style.push_back(std::move(s));
                xml.skipCurrentElement();
            }
        } else {
            // Read before the item loop for the same reason: going on to the first item leaves the
            // menu's own attributes behind.
            TKMenuEntry m = readEntry(xml);
            while (xml.readNextStartElement()) {
                // This leaves the item loop alone. The count stays above the limit, so the test
                // after the menu ends the outer loop too and the read fails with TooLarge.
                if (++entries > kMaxMenuEntries)
                    break;
                m.items.push_back(readEntry(xml));
                xml.skipCurrentElement();
            }
            menu.menus.push_back(std::move(m));
            if (++entries > kMaxMenuEntries)
                break;
        }
    }
    if (entries > kMaxMenuEntries)
        return Error{ErrorKind::TooLarge,
                     "The menu bar file " + file.string() + " cannot be read: too many menus"};
    if (xml.hasError())
        return Error{ErrorKind::Malformed,
                     "The menu bar file " + file.string() +
                         " cannot be read: " + xml.errorString().toStdString()};
    return menu;
}

// Run this once per list: afterwards paramA holds an index, which a second pass would take for a
// scene number.
void resolveMenuTargets(std::vector<TKMenuEntry>& menus, const std::vector<TKSlide*>& scenes,
                        bool mp4Shell) {
    // Video frames of each included scene, counted once per build.
    std::map<size_t, int32_t> exportLengths;
    auto exportLength = [&](size_t i) {
        auto it = exportLengths.find(i);
        if (it == exportLengths.end())
            it = exportLengths.emplace(i, scenes[i]->getExportLength(0)).first;
        return it->second;
    };
    auto resolve = [&](TKMenuEntry& e) {
        if (parseStoredInt(trimBlanks(e.action), 0) != 1)
            return;
        // The scenes test also guards the lookup below, which falls back to index 0 when no scene
        // has the number.
        if (!isNumber(e.paramA) || !isNumber(e.paramB) || scenes.empty())
            return;
        size_t index = 0;
        const int32_t number = parseStoredInt(e.paramA, 0);
        for (size_t i = 0; i < scenes.size(); ++i)
            if (scenes[i]->number() == number) {
                index = i;
                break;
            }
        TKSlide& target = *scenes[index];
        int32_t frame = targetFrame(target, e.paramB, mp4Shell);
        // Moves a frame of the scene to its place in the video. With the target at index 2, a
        // frame whose export length is 55, an included first scene of 100 frames and a second one
        // left out, the result is 155.
        if (mp4Shell && frame > 1) {
            frame = target.getExportLength(frame);
            for (size_t i = 0; i < index; ++i)
                if (scenes[i]->included())
                    frame += exportLength(i);
        }
        e.paramA = std::to_string(index);
        e.paramB = std::to_string(frame);
        // The entry keeps its place in the menu, but without a scene to go to.
        if (!target.included())
            e.action = "0";
    };
    for (TKMenuEntry& m : menus) {
        resolve(m);
        for (TKMenuEntry& item : m.items)
            resolve(item);
    }
}

// An item's label does not name its menu: "s" labels belong to the last "m" label before them, so
// the order of the list carries the structure.
std::vector<std::string> menuLabels(const TKMenuFile& menu, int movieWidth, int menuHeight,
                                    TKMovie& movie) {
    std::vector<std::string> labels;
    // A movie 800 wide with a menu 24 high gives "0$p$0$p$800$p$24$p$".
    labels.push_back(std::string("0") + kField + "0" + kField + std::to_string(movieWidth) +
                     kField + std::to_string(menuHeight) + kField);
    std::string style = std::string("st") + kField;
    auto field = [&](const TKMenuFile::StyleChild& s, const char* name) {
        style += encodeLabelText(s.attribute(name)) + kField;
    };
    // The fields carry no names and follow the order of the elements in the file; an element of
    // another name adds nothing.
    for (const TKMenuFile::StyleChild& s : menu.style) {
        if (s.element == "font") {
            field(s, "name");
            field(s, "size");
        } else if (s.element == "menu") {
            field(s, "FG");
            field(s, "BG1");
            field(s, "BG2");
            field(s, "border");
        } else if (s.element == "submenu") {
            field(s, "FG");
            field(s, "BG");
            field(s, "border");
            field(s, "opacity");
        } else if (s.element == "itemselected") {
            field(s, "FG");
            field(s, "BG");
        }
    }
    labels.push_back(style);
    auto entryLabel = [&](const char* tag, const TKMenuEntry& e) {
        const std::string action = trimBlanks(e.action);
        const int code = parseStoredInt(action, 0);
        std::string a = encodeLabelText(e.paramA);
        std::string b = encodeLabelText(e.paramB);
        if (code == 2 || code == 3)
            a = labelAddress(e.paramA, movie);
        if (action == "3") {
            const std::string w = trimBlanks(e.paramB);
            // The stored window number becomes a browser target name. Anything but 0, 1 or 2,
            // empty text included, means "_top".
            b = w == "0" ? "_self" : w == "1" ? "_blank" : w == "2" ? "_parent" : "_top";
        }
        return std::string(tag) + kField + encodeLabelText(e.name) + kField +
               encodeLabelText(e.action) + kField + a + kField + b + kField;
    };
    for (const TKMenuEntry& m : menu.menus) {
        labels.push_back(entryLabel("m", m));
        for (const TKMenuEntry& item : m.items)
            labels.push_back(entryLabel("s", item));
    }
    return labels;
}

void addMenuBar(TKMovieSpriteContext& c, const std::vector<TKSlide*>& scenes) {
    if (c.menuHeight <= 0)
        return;
    auto menu = readMenuFile(std::filesystem::path(c.project.workFolder()) / "menu.xml");
    if (!menu) {
        if (c.warn)
            c.warn(menu.message());
        return;
    }
    resolveMenuTargets(menu->menus, scenes, c.mp4Shell());
    auto sprite = std::make_unique<FDTSprite>(c.movie);
    for (const std::string& label : menuLabels(*menu, c.project.width(), c.menuHeight, c.movie)) {
        sprite->addObject(std::make_unique<FCTFrameLabel>(label));
        // ShowFrame closes a frame, so the label has to come before it.
        sprite->addObject(std::make_unique<FCTShowFrame>());
    }
    // The id is taken before the sprite is moved into the movie. The definition then goes in ahead
    // of the two tags that refer to it by this id.
    const uint16_t id = sprite->characterId();
    c.movie.addObject(std::move(sprite));
    c.movie.addObject(std::make_unique<FCTSymbolClass>(id, c.mp4Shell() ? "scmp4menu" : "scmenu"));
    c.movie.addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false,
                                                        movie_depth::kMenu, id, FMatrix::identity(),
                                                        std::nullopt, 0, std::string(), 0));
}

} // namespace sc
