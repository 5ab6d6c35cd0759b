// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "objects/continue_button.h"

#include <string>

namespace sc {

// The continue settings of a balloon or note with their setters. Each
// setter stores only a changed value; those of values the object's picture
// shows make the Owner render again, those of the band (shown only in the
// movie) do not.
template <class Owner> class TKContinueHolder : public TKContinueButtonOwner {
public:
    const TKContinueSettings& continueSettings() const override { return m_button; }
    void setClickToContinue(bool on) override {
        setShown(&TKContinueSettings::clickToContinue, on);
    }
    void setButtonBorderColor(uint32_t argb) override {
        setShown(&TKContinueSettings::buttonBorderColor, argb);
    }
    void setButtonFillColor(uint32_t argb) override {
        setShown(&TKContinueSettings::buttonFillColor, argb);
    }
    void setButtonTextColor(uint32_t argb) override {
        setShown(&TKContinueSettings::buttonTextColor, argb);
    }
    void setButtonCaption(const std::string& caption) override {
        setShown(&TKContinueSettings::buttonCaption, caption);
    }
    void setButtonUsesText(bool on) override { setShown(&TKContinueSettings::buttonUsesText, on); }
    void setButtonMode(uint8_t mode) override { setShown(&TKContinueSettings::buttonMode, mode); }
    void setBandColor(uint32_t argb) override { m_button.bandColor = argb; }
    void setBandAlpha(uint8_t alpha) override { m_button.bandAlpha = alpha; }
    void setBandRolloverColor(uint32_t argb) override { m_button.bandRolloverColor = argb; }
    void setBandRolloverAlpha(uint8_t alpha) override { m_button.bandRolloverAlpha = alpha; }
    void setButtonFontName(const std::string& name) override {
        setShown(&TKContinueSettings::buttonFontName, name);
    }
    void setButtonFontSize(int32_t points) override {
        setShown(&TKContinueSettings::buttonFontSize, points);
    }
    void setButtonFontStyle(uint8_t style) override {
        setShown(&TKContinueSettings::buttonFontStyle, style);
    }
    // Height of the caption in the button font + 16.
    int getContinueButtonHeight() const {
        return continueButtonHeight(m_button.buttonCaption, m_button.buttonFontName,
                                    m_button.buttonFontSize, m_button.buttonFontStyle);
    }

protected:
    TKContinueSettings m_button;

private:
    template <class T> void setShown(T TKContinueSettings::*field, const T& value) {
        if (m_button.*field == value)
            return;
        m_button.*field = value;
        static_cast<Owner*>(this)->render();
    }
};

} // namespace sc
