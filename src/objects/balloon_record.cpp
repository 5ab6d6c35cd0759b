// SPDX-License-Identifier: GPL-3.0-or-later
// The balloon record of scene files and undo snapshots.
#include "objects/balloon.h"

#include "common/text_utils.h"
#include "common/typed_stream.h"
#include "model/media_name.h"
#include "objects/stored_colour.h"

namespace sc {

namespace fs = std::filesystem;

namespace {

// Record versions (major x 10 + minor) that added fields.
constexpr int kVersionVerticalAlign = 40;
constexpr int kVersionCustomSkin = 70;
constexpr int kVersionBand = 80;

} // namespace

// ---- Record -----------------------------------------------------------------------------------

bool TKBalloon::saveToStream(TKStream& stream, bool snapshot) {
    bool whole = TKBase::saveToStream(stream, snapshot);
    whole = stream.writeRawString(m_text) && whole;
    stream.writeWord(m_tailAngle);
    stream.writeByte(m_vertAlign);
    stream.writeString(m_style);
    stream.writeString(storedColourText(m_color));
    stream.writeString(m_shape);
    stream.writeString(storedColourText(m_bodyColor));
    stream.writeString(storedColourText(m_borderColor));
    stream.writeInteger(m_borderWidth);
    stream.writeBoolean(m_rounded);
    stream.writeBoolean(m_bevel);
    stream.writeBoolean(m_shadow);
    stream.writeBoolean(m_button.clickToContinue);
    stream.writeInteger(int32_t(m_button.buttonBorderColor));
    stream.writeInteger(int32_t(m_button.buttonFillColor));
    stream.writeInteger(int32_t(m_button.buttonTextColor));
    stream.writeString(m_button.buttonCaption);
    stream.writeBoolean(m_button.buttonUsesText);
    stream.writeByte(m_button.buttonMode);
    stream.writeInteger(int32_t(m_button.bandColor));
    stream.writeByte(m_button.bandAlpha);
    stream.writeInteger(int32_t(m_button.bandRolloverColor));
    stream.writeByte(m_button.bandRolloverAlpha);
    stream.writeString(m_button.buttonFontName);
    stream.writeInteger(m_button.buttonFontSize);
    stream.writeBoolean((m_button.buttonFontStyle & kContinueFontBold) != 0);
    stream.writeBoolean((m_button.buttonFontStyle & kContinueFontItalic) != 0);

    if (snapshot) {
        // The speech moves aside under a name of its own, so the undo copy
        // keeps it after the balloon is gone.
        const bool speech = hasSpeech();
        stream.writeBoolean(speech);
        if (speech) {
            const std::string name =
                lowerAscii(std::to_string(sceneNumber()) + "u" +
                           std::to_string(scene().nextSnapshotNumber()) + ".sc");
            std::error_code ec;
            fs::rename(getSpeechFileName(), scene().workingFolder() / name, ec);
            stream.writeString(name);
        }
    }
    return whole;
}

bool TKBalloon::loadFromStream(TKStream& stream, bool snapshot) {
    if (!TKBase::loadFromStream(stream, snapshot))
        return false;
    auto truncated = [&] { return loadFailed("the balloon record ends early"); };
    const int version = stream.getVersion();

    std::string text = stream.readRawString();
    const uint16_t angle = stream.readWord();
    if (stream.failed())
        return truncated();
    m_text = std::move(text);
    setCaptionCache("");
    m_tailAngle = angle;

    if (version >= kVersionVerticalAlign) {
        const uint8_t align = stream.readByte();
        if (stream.failed())
            return truncated();
        m_vertAlign = align <= 2 ? align : 1;
    }

    std::string style = stream.readString();
    const std::string colour = stream.readString();
    std::string shape = stream.readString();
    if (stream.failed())
        return truncated();
    m_style = std::move(style);
    readStoredColourText(colour, m_color);
    m_shape = std::move(shape);

    if (version >= kVersionCustomSkin) {
        const std::string body = stream.readString();
        const std::string border = stream.readString();
        const int32_t width = stream.readInteger();
        const bool rounded = stream.readBoolean();
        const bool bevel = stream.readBoolean();
        const bool shadow = stream.readBoolean();
        const bool ctc = stream.readBoolean();
        const uint32_t borderArgb = stream.readCardinal();
        const uint32_t fillArgb = stream.readCardinal();
        const uint32_t textArgb = stream.readCardinal();
        std::string caption = stream.readString();
        if (stream.failed())
            return truncated();
        readStoredColourText(body, m_bodyColor);
        readStoredColourText(border, m_borderColor);
        m_borderWidth = width;
        m_rounded = rounded;
        m_bevel = bevel;
        m_shadow = shadow;
        m_button.clickToContinue = ctc;
        m_button.buttonBorderColor = borderArgb;
        m_button.buttonFillColor = fillArgb;
        m_button.buttonTextColor = textArgb;
        m_button.buttonCaption = std::move(caption);
    }

    if (version >= kVersionBand) {
        const bool usesText = stream.readBoolean();
        const uint8_t mode = stream.readByte();
        const uint32_t band = stream.readCardinal();
        const uint8_t bandAlpha = stream.readByte();
        const uint32_t rollover = stream.readCardinal();
        const uint8_t rolloverAlpha = stream.readByte();
        std::string fontName = stream.readString();
        const int32_t fontSize = stream.readInteger();
        const bool bold = stream.readBoolean();
        const bool italic = stream.readBoolean();
        if (stream.failed())
            return truncated();
        m_button.buttonUsesText = usesText;
        m_button.buttonMode = mode;
        m_button.bandColor = band;
        m_button.bandAlpha = bandAlpha;
        m_button.bandRolloverColor = rollover;
        m_button.bandRolloverAlpha = rolloverAlpha;
        m_button.buttonFontName = std::move(fontName);
        m_button.buttonFontSize = fontSize;
        m_button.buttonFontStyle =
            uint8_t((bold ? kContinueFontBold : 0) | (italic ? kContinueFontItalic : 0));
    } else {
        m_button.buttonUsesText = false;
        m_button.buttonMode = kContinueAttach;
        m_button.buttonFontName = "Tahoma";
        m_button.buttonFontSize = 8;
        m_button.buttonFontStyle = 0;
        convertOldSpeech();
    }

    if (snapshot) {
        const bool speech = stream.readBoolean();
        if (stream.failed())
            return truncated();
        if (speech) {
            const std::string name = stream.readString();
            if (stream.failed())
                return truncated();
            // The name comes from the record: only a plain name of the
            // working folder is taken.
            if (const auto file = resolveMediaName(scene().workingFolder(), name)) {
                std::error_code ec;
                fs::rename(*file, getSpeechFileName(), ec);
            }
        }
    }

    m_speechFrames = 0;
    m_skinCache.clear();
    loadSkin();
    return true;
}

} // namespace sc
