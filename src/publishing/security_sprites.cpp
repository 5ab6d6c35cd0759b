// SPDX-License-Identifier: GPL-3.0-or-later
// The prelude sprites of a movie: expiry and domain lock, the play button
// over the first scene's picture, and the login form.
#include "publishing/security_sprites.h"

#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/text_utils.h"
#include "flash/font_outlines.h"
#include "flash/label_text.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_reader_tags.h"
#include "flash/swf_sprite.h"
#include "model/project.h"
#include "publishing/movie_sprites.h"

#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <algorithm>
#include <cmath>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace sc {

namespace {

// Ends each block of the security label and each field of the login label, so it is part of the
// format the movie's side has to split on.
constexpr const char* kBlockEnd = "$sc$";
// The message font: 8 points on a 96 dpi screen.
constexpr const char* kMessageFont = "Tahoma";
// 8 points at 96 dpi are 8 * 96 / 72 = 10.67 pixels, taken as 11.
constexpr double kMessagePixels = 11.0;

// With the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// The sprite positions below all go through this, so odd size differences round the same way
// everywhere.
int roundHalfEven(double v) {
    return int(std::nearbyint(v));
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // A blank text has no first character to keep, and substr would throw if given npos as its
    // start.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The address field of a protection block: the address for Redirect, and
// for Display Text only when one was given.
std::string blockAddress(uint8_t action, const std::string& url) {
    if (action == 1 || !trimmed(url).empty())
        return encodeLabelText(ensureHttpPrefix(url));
    return {};
}

std::string hex(const unsigned char* data, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        // The high half of the byte comes first, so 0x0A becomes "0a" and each byte takes exactly
        // two digits.
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string randomSaltHex() {
    unsigned char salt[16] = {};
    if (RAND_bytes(salt, int(sizeof salt)) != 1)
        return {};
    // 16 bytes become 32 digits, an even count, which lets hashedPresetPassword turn them back
    // into the same bytes pair by pair.
    return hex(salt, sizeof salt);
}

FMatrix translation(int x, int y) {
    return FMatrix::translation(Twips::fromPixels(x), Twips::fromPixels(y));
}

// Places a character on the main timeline. The character must have been added to the movie before,
// since a placement refers to it by id alone.
void place(FObjCollection& movie, uint16_t id, uint16_t depth, const FMatrix& matrix) {
    movie.addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false, depth, id, matrix,
                                                      std::nullopt, 0, std::string(), 0));
}

// Places a character at the origin of a sprite's own timeline. Depths here count within the sprite
// and do not clash with those of the main timeline.
void placeIn(FDTSprite& sprite, uint16_t id, uint16_t depth) {
    sprite.addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false, depth, id,
                                                       FMatrix::identity(), std::nullopt, 0,
                                                       std::string(), 0));
}

// The removals are written after ShowFrame and so belong to the next frame: the prelude part is
// visible for exactly one frame, and its depths are free again for what follows.
void endPreludeFrame(TKMovie& movie, std::initializer_list<uint16_t> depths) {
    movie.addObject(std::make_unique<FCTShowFrame>());
    for (uint16_t depth : depths)
        movie.addObject(std::make_unique<FCTRemoveObject2>(depth));
}

// A line of text as a path at the message size, its origin on the baseline.
QPainterPath textPath(GlyphSource& font, const QString& line, double& width) {
    // Glyph outlines are in units of the em square; this brings both contours and advances to
    // pixels.
    const double scale = kMessagePixels / kGlyphEmSize;
    QPainterPath path;
    double pen = 0;
    for (const QChar c : line) {
        const auto glyph = font.glyph(char16_t(c.unicode()));
        // A character without a glyph is skipped and does not move the pen, so it leaves no gap.
        if (!glyph)
            continue;
        for (const OutlineContour& contour : glyph->contours) {
            QPointF last(pen + contour.start.x * scale, contour.start.y * scale);
            path.moveTo(last);
            for (const OutlineRecord& record : contour.records) {
                if (record.kind == OutlineRecord::Kind::Line) {
                    for (const OutlinePoint& p : record.points)
                        path.lineTo(pen + p.x * scale, p.y * scale);
                } else if (record.kind == OutlineRecord::Kind::QSpline && !record.points.empty()) {
                    const auto& pts = record.points;
                    // All points but the last are control points, and a curve between two controls
                    // ends at their midpoint. For points A, B, C this draws a curve with control A
                    // to (A + B) / 2, then one with control B to C. A record of a single point
                    // draws nothing.
                    for (size_t i = 0; i + 1 < pts.size(); ++i) {
                        const QPointF control(pen + pts[i].x * scale, pts[i].y * scale);
                        const QPointF next(pen + pts[i + 1].x * scale, pts[i + 1].y * scale);
                        const QPointF end = i + 2 < pts.size() ? (control + next) / 2 : next;
                        path.quadTo(control, end);
                    }
                }
            }
            path.closeSubpath();
        }
        pen += glyph->metrics.advance * scale;
    }
    // The width is the sum of the advances, not the extent of the ink, so side bearings and
    // trailing spaces count in the centring.
    width = pen;
    return path;
}

} // namespace

// Builds blocks of comma-separated values, the expiry block before the domain block. The address
// comes last in each and may be empty, but its comma is still written, so the number of values
// stays the same.
std::string securityLabel(const TKProject& project) {
    const TKProjectSettings& s = project.settings();
    std::string label;
    if (s.expiration.enabled) {
        const TKExpiration& e = s.expiration;
        // The month is written counting from zero, so December, 12 in the settings, becomes 11;
        // year and day are written unchanged.
        label += "ed|" + std::to_string(e.year) + "," + std::to_string(int(e.month) - 1) + "," +
                 std::to_string(e.day) + "," + std::to_string(e.action) + "," +
                 blockAddress(e.action, e.url) + kBlockEnd;
    }
    if (s.domainLock.enabled) {
        const TKDomainLock& d = s.domainLock;
        label += "dl|" + encodeLabelText(d.domain) + "," + std::to_string(d.action) + "," +
                 blockAddress(d.action, d.url) + kBlockEnd;
    }
    return label;
}

// The salt is hashed as raw bytes, ahead of the password, but written out as the digits it came
// in. With a 32-digit salt the result has 7 + 32 + 1 + 64 = 104 characters.
std::string hashedPresetPassword(const std::string& password, const std::string& saltHex) {
    std::string salt;
    // Takes two digits at a time; a lone last digit would be left out of the hash. The text must
    // be hexadecimal, because std::stoi throws when it finds no digit to convert.
    for (size_t i = 0; i + 1 < saltHex.size(); i += 2)
        salt += char(std::stoi(saltHex.substr(i, 2), nullptr, 16));
    const std::string message = salt + password;
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int size = 0;
    EVP_Digest(message.data(), message.size(), digest, &size, EVP_sha256(), nullptr);
    return "sha256:" + saltHex + ":" + hex(digest, size);
}

// The fields carry no names, so their order is their meaning and a new one cannot be slipped in
// between without changing the reader too. Ten fields are common to both methods; a pre-set login
// adds one, 11 in all, and a script login adds three, 13 in all.
std::string loginLabel(const TKProject& project) {
    const TKProjectSettings& s = project.settings();
    const TKLogin& l = s.login;
    std::string label;
    auto field = [&](const std::string& text) { label += text + kBlockEnd; };
    field(encodeLabelText("User Name"));
    field(encodeLabelText("Password"));
    field(encodeLabelText("Continue"));
    field(s.showPlayButton ? "1" : "0");
    field(encodeLabelText("Empty user name"));
    field(encodeLabelText("Incorrect password"));
    field(encodeLabelText("Incorrect User Name or Password"));
    field(encodeLabelText("Connecting..."));
    field(encodeLabelText("Cannot connect to server"));
    field(l.presetMode ? "1" : "0");
    if (l.presetMode) {
        // The salt is drawn on each call, so building the same project twice gives different
        // labels for the same password.
        field(encodeLabelText(hashedPresetPassword(l.presetPassword, randomSaltHex())));
    } else {
        field(l.askUserName ? "1" : "0");
        field(encodeLabelText(ensureHttpPrefix(l.scriptUrl)));
        field(l.scriptMethod == 1 ? "1" : "0");
    }
    return label;
}

// Works in two passes: the first turns lines into paths and measures them, because the picture's
// size depends on the widest line; the second paints them centred.
QImage renderSecurityText(const std::string& text) {
    const QStringList lines = QString::fromStdString(text).split('\n');
    // If the font can't be opened, the paths stay empty and the widths zero, and the result is a
    // blank white picture 10 pixels wide instead of a failure.
    auto font = FontOutlines::open(kMessageFont, false, false, 1);
    const double scale = kMessagePixels / kGlyphEmSize;
    const FontTextMetrics m = font ? (*font)->textMetrics() : FontTextMetrics{};
    const int lineHeight = std::max(1, roundHalfEven((m.ascent + m.descent) * scale));
    std::vector<QPainterPath> paths;
    std::vector<double> widths;
    double widest = 0;
    for (const QString& line : lines) {
        double w = 0;
        // Splitting at line feeds leaves the carriage return of a CRLF text at the end of each
        // line; it is dropped before glyphs are looked up.
        paths.push_back(font ? textPath(**font, QString(line).remove('\r'), w) : QPainterPath());
        widths.push_back(w);
        widest = std::max(widest, w);
    }
    const int width = int(std::ceil(widest)) + 10;
    // Each line takes its height plus 2 pixels, and the margins add 5 above and 5 below: two lines
    // of height 13 give 2 * 15 + 10 = 40.
    const int height = int(lines.size()) * (lineHeight + 2) + 10;
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(0xFFFFFFFFu);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0));
    double top = 5;
    for (size_t i = 0; i < paths.size(); ++i) {
        const double x = (width - widths[i]) / 2;
        // The paths have their origin on the baseline, so the ascent is added to bring the top of
        // the line to `top`.
        painter.drawPath(paths[i].translated(x, top + m.ascent * scale));
        top += lineHeight + 2;
    }
    painter.end();
    return picture;
}

// One sprite serves both protections: its frame label carries the rules, and its content is the
// message pictures. With Redirect as the action there is no message, and the sprite holds the
// label alone.
bool addSecuritySprite(TKMovieSpriteContext& c) {
    const TKProjectSettings& s = c.project.settings();
    if (!s.expiration.enabled && !s.domainLock.enabled)
        return false;
    auto sprite = std::make_unique<FDTSprite>(c.movie);
    sprite->addObject(std::make_unique<FCTFrameLabel>(securityLabel(c.project)));
    auto addMessage = [&](const std::string& text, uint16_t depth) {
        const QImage picture = renderSecurityText(text);
        const int x = roundHalfEven((c.project.width() - picture.width()) / 2.0);
        // A third of the free height goes above the message: a picture 40 high in a project 480
        // high sits at 440 / 3 = 146.67, so at 147.
        const int y = roundHalfEven((c.project.height() - picture.height()) / 3.0);
        // A shape id of 0 means no shape was made, and then nothing is placed. The shape is added
        // to the movie before the sprite that uses it, which is still being filled.
        if (const uint16_t shape = c.movie.addBitmap32(picture, x, y, false))
            placeIn(*sprite, shape, depth);
    };
    if (s.expiration.enabled && s.expiration.action == 0)
        addMessage(s.expiration.text, 1);
    // The second message has a depth of its own, since both can be in the sprite at once and a
    // depth holds one character.
    if (s.domainLock.enabled && s.domainLock.action == 0)
        addMessage(s.domainLock.text, 2);
    sprite->addObject(std::make_unique<FCTShowFrame>());
    // The id is read before the sprite is moved into the movie, as the pointer is empty
    // afterwards.
    const uint16_t id = sprite->characterId();
    c.movie.addObject(std::move(sprite));
    place(c.movie, id, movie_depth::kSecurity, FMatrix::identity());
    // Links the sprite to the class name its script side goes by; the MP4 shell uses a different
    // set of names.
    c.movie.addObject(
        std::make_unique<FCTSymbolClass>(id, c.mp4Shell() ? "scmp4security" : "scsecurity"));
    endPreludeFrame(c.movie, {movie_depth::kSecurity});
    return true;
}

// Adds two sprites on the same frame, the scene's picture and the button over it, the button being
// positioned relative to the picture.
bool addPlayButton(TKMovieSpriteContext& c) {
    if (!c.project.settings().showPlayButton)
        return false;
    QImage picture;
    if (!c.project.renderFirstScenePreview(picture) || picture.isNull()) {
        // Without a preview a fully transparent 100 by 100 picture stands in, so the image sprite
        // exists and the button still has an area to be placed on.
        picture = QImage(100, 100, QImage::Format_ARGB32);
        picture.fill(0);
    }
    auto image = std::make_unique<FDTSprite>(c.movie);
    if (const uint16_t shape = c.movie.addBitmap32(picture, 0, 0, false))
        placeIn(*image, shape, 1);
    image->addObject(std::make_unique<FCTShowFrame>());
    const uint16_t imageId = image->characterId();
    c.movie.addObject(std::move(image));
    // The picture is centred in the project; when it is larger than the project, the offsets are
    // negative and it overhangs equally on both sides.
    const int px = roundHalfEven((c.project.width() - picture.width()) / 2.0);
    const int py = roundHalfEven((c.project.height() - picture.height()) / 2.0);
    place(c.movie, imageId, movie_depth::kPlayButtonImage, translation(px, py));
    c.movie.addObject(std::make_unique<FCTSymbolClass>(imageId, c.mp4Shell() ? "scmp4playbtnimg"
                                                                             : "scplaybtnimg"));

    // If the template can't be loaded, the frame is still written with the picture alone, and the
    // function still returns true.
    if (auto button =
            loadTemplateSprite(c, c.project.context().folders().addonsFolder, "play.swf")) {
        const int bw = button->parser() ? button->parser()->getWidth() : 0;
        const int bh = button->parser() ? button->parser()->getHeight() : 0;
        const int x = px + roundHalfEven((picture.width() - bw) / 2.0);
        // The button is centred in the upper two thirds of the picture and then raised by 4
        // pixels. For a picture 480 high and a button 60 high that is (320 - 60) / 2 - 4 = 126
        // below the picture's top.
        const int y = py + roundHalfEven((2.0 * picture.height() / 3.0 - bh) / 2.0) - 4;
        const uint16_t id = button->newId();
        c.movie.addObject(std::move(button));
        place(c.movie, id, movie_depth::kPlayButton, translation(x, y));
        c.movie.addObject(
            std::make_unique<FCTSymbolClass>(id, c.mp4Shell() ? "scmp4playbtn" : "scplaybtn"));
    }
    endPreludeFrame(c.movie, {movie_depth::kPlayButtonImage, movie_depth::kPlayButton});
    return true;
}

bool addLoginSprite(TKMovieSpriteContext& c) {
    const TKLogin& l = c.project.settings().login;
    if (!l.enabled)
        return false;
    // A pre-set login, or a script login that does not ask for a user name, needs only the
    // password field.
    const bool oneField = l.presetMode || !l.askUserName;
    auto form = loadTemplateSprite(c, c.project.context().folders().addonsFolder,
                                   oneField ? "login1.swf" : "login2.swf");
    if (form) {
        const int fw = form->parser() ? form->parser()->getWidth() : 0;
        const int fh = form->parser() ? form->parser()->getHeight() : 0;
        // In the MP4 shell the form is centred on the video's size, which is given separately from
        // the project's.
        const int W = c.mp4Shell() ? c.videoWidth : c.project.width();
        const int H = c.mp4Shell() ? c.videoHeight : c.project.height();
        // The label passes all texts and settings to the form, so it has to be set while the form
        // is still owned here.
        form->setFrameLabel(loginLabel(c.project));
        const uint16_t id = form->newId();
        c.movie.addObject(std::move(form));
        place(c.movie, id, movie_depth::kLogin,
              translation(roundHalfEven((W - fw) / 2.0),
                          roundHalfEven((2.0 * H / 3.0 - fh) / 2.0) - 4));
        c.movie.addObject(
            std::make_unique<FCTSymbolClass>(id, c.mp4Shell() ? "scmp4login" : "sclogin"));
    }
    // The frame is ended even when the form's template was not loaded, so the return value tells
    // that a frame exists, not that it shows a form.
    endPreludeFrame(c.movie, {movie_depth::kLogin});
    return true;
}

} // namespace sc
