// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <string>

namespace sc {

class TKProject;
struct TKMovieSpriteContext;

// The label of the expiry and domain lock sprite: "ed|..." and "dl|..."
// blocks, each only when its protection is on; empty when neither is.
std::string securityLabel(const TKProject& project);

// The login form's label: its texts, the play button flag, the method and
// the method's fields, each followed by "$sc$". A pre-set password is given
// as "sha256:SALT:HASH" (a fresh random salt per build), never in the clear.
std::string loginLabel(const TKProject& project);

// "sha256:" + salt + ":" + SHA-256 of the salt bytes and the UTF-8 password,
// in lower-case hexadecimal; the movie compares the typed password with it.
std::string hashedPresetPassword(const std::string& password, const std::string& saltHex);

// The message of a protection drawn for the movie: red lines on white,
// centred, 5 pixels of margin.
QImage renderSecurityText(const std::string& text);

// The prelude parts of a movie; each, when its option is on, adds its sprite
// on a main-timeline frame of its own and removes it after that frame.
// Whether a frame was added.
bool addSecuritySprite(TKMovieSpriteContext& context);
bool addPlayButton(TKMovieSpriteContext& context);
bool addLoginSprite(TKMovieSpriteContext& context);

} // namespace sc
