// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Records of interactive objects in older layouts, and a movie of one
// object read back through the outside parser.

#include "common/typed_stream.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "model/click_action.h"
#include "model/object_base.h"
#include "objects_test_support.h"
#include "swf_check.h"
#include "test_support.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sc::test {

// An action as records before 4.1 hold it in place of the events.
inline void writeOldAction(TKStream& s, uint8_t code, const std::string& text) {
    s.writeByte(code);
    s.writeWord(1);
    s.writeString(text);
    s.writeByte(0);
    s.writeInteger(1);
}

// An event record without clips or children in the layout of `version`.
inline void writeEvent(TKStream& s, int version, uint8_t code, const std::string& text) {
    s.writeInteger(0);
    s.writeString("(none)");
    s.writeByte(0);
    s.writeByte(code);
    s.writeWord(1);
    s.writeString(text);
    s.writeByte(0);
    s.writeInteger(1);
    if (version >= 60)
        s.writeInteger(1);
    s.writeWord(0);
    s.writeWord(0);
}

// A sprite as the outside parser lists it.
struct ParsedSprite {
    int id = 0;
    int frames = 0;
    std::string label; // its first frame label
    std::vector<std::string> names;
    bool places(const std::string& name) const {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
};

struct ParsedMovie {
    bool accepted = false;
    std::string output;
    std::map<int, ParsedSprite> sprites;
    std::map<int, std::string> classes;

    std::vector<const ParsedSprite*> spritesOfClass(const std::string& name) const {
        std::vector<const ParsedSprite*> out;
        for (const auto& [id, sprite] : sprites)
            if (auto it = classes.find(id); it != classes.end() && it->second == name)
                out.push_back(&sprite);
        return out;
    }
};

// The value of "Field=..." in a parser line: a number or a quoted text.
inline QString parsedField(const QString& line, const QString& field) {
    const int at = line.indexOf(field + "=");
    if (at < 0)
        return {};
    int from = at + field.size() + 1;
    if (from < line.size() && (line[from] == '\'' || line[from] == '"')) {
        const QChar quote = line[from];
        const int end = line.indexOf(quote, from + 1);
        return line.mid(from + 1, end - from - 1);
    }
    int end = line.indexOf(' ', from);
    return line.mid(from, end < 0 ? -1 : end - from);
}

// The SymbolClass entries of an uncompressed movie's top-level tags.
inline std::map<int, std::string> symbolClassesOf(const std::vector<uint8_t>& swf) {
    std::map<int, std::string> classes;
    if (swf.size() < 12 || swf[0] != 'F')
        return classes;
    const size_t n = swf.size();
    size_t at = 8 + (5 + 4 * size_t(swf[8] >> 3) + 7) / 8 + 4;
    while (at + 2 <= n) {
        const int head = swf[at] | swf[at + 1] << 8;
        at += 2;
        size_t length = head & 0x3F;
        if (length == 0x3F && at + 4 <= n) {
            length = size_t(swf[at]) | size_t(swf[at + 1]) << 8 | size_t(swf[at + 2]) << 16 |
                     size_t(swf[at + 3]) << 24;
            at += 4;
        }
        if (at + length > n)
            break;
        if ((head >> 6) == 76 && length >= 2) {
            size_t p = at + 2;
            for (int k = 0; k < (swf[at] | swf[at + 1] << 8) && p + 2 < at + length; ++k) {
                const int id = swf[p] | swf[p + 1] << 8;
                p += 2;
                std::string name;
                while (p < at + length && swf[p] != 0)
                    name += char(swf[p++]);
                ++p;
                classes[id] = name;
            }
        }
        at += length;
    }
    return classes;
}

// Reads the outside parser's listing: sprites with their first label,
// named placements and frame count; symbol classes.
inline ParsedMovie parseMovie(const std::filesystem::path& swf) {
    ParsedMovie m;
    const SwfCheckResult r = runOutsideParser(swf);
    m.accepted = r.accepted;
    m.output = r.output;
    ParsedSprite* current = nullptr;
    for (const QString& raw : QString::fromStdString(r.output).split('\n')) {
        const bool inner = raw.startsWith("  ");
        const QString line = raw.trimmed();
        if (!inner)
            current = nullptr;
        if (!inner && line.startsWith("DefineSprite")) {
            const int id = parsedField(line, "CharacterID").toInt();
            current = &m.sprites[id];
            current->id = id;
            current->frames = parsedField(line, "FrameCount").toInt();
        } else if (current && line.startsWith("FrameLabel") && current->label.empty()) {
            current->label = parsedField(line, "Name").toStdString();
        } else if (current && line.startsWith("PlaceObject")) {
            const QString name = parsedField(line, "Name");
            if (!name.isEmpty())
                current->names.push_back(name.toStdString());
        }
    }
    m.classes = symbolClassesOf(readFile(swf));
    return m;
}

// The object's characters and its two scene sprites in a movie file, read
// back by the outside parser.
inline ParsedMovie writeObjectMovie(TKBase& object, const std::filesystem::path& file) {
    TKMovie movie;
    movie.setVersion(10);
    movie.setFrameRate(30);
    movie.setSize(640, 480);
    auto screen = std::make_unique<FDTSprite>(movie);
    auto background = std::make_unique<FDTSprite>(movie);
    object.buildFramePlan(movie, 1);
    for (int f = 0; f <= object.endFrame(); ++f) {
        object.writeSwfFrame(movie, f, *screen, *background);
        screen->addObject(std::make_unique<FCTShowFrame>());
        background->addObject(std::make_unique<FCTShowFrame>());
    }
    uint16_t depth = 1;
    for (auto* sprite : {&screen, &background}) {
        const uint16_t id = (*sprite)->characterId();
        movie.addObject(std::move(*sprite));
        movie.placeCharacter(id, depth++);
    }
    movie.addObject(std::make_unique<FCTShowFrame>());
    if (!movie.saveToFile(file))
        return {};
    return parseMovie(file);
}

} // namespace sc::test
