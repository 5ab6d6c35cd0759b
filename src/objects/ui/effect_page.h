// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "common/ui/popup_button.h"

#include <filesystem>
#include <string>
#include <vector>

class QLabel;

namespace sc {

class TKCheckbox;
class TListBoxEx;
class TToolBtn;

// The effects a folder offers: "(none)", then the lower-case names before
// the first "%" of its ".swf" files that hold one, sorted, each once.
std::vector<std::string> effectNamesIn(const std::filesystem::path& folder);
// The effect value of a name and swatch colour ("ripple%Green"); "(none)"
// stays as it is.
std::string effectValue(const std::string& name, TColor colour);
// The name and colour of a value: without "%" it is "(none)" in green; a
// colour that cannot be read is green.
void parseEffectValue(const std::string& value, std::string& name, TColor& colour);

// The effect page of a click zone event: the effect movie and its colour,
// whether it loops, and its length. Shown in the zone frame's "Effect"
// popup; the frame reads value(), loop() and applyToAll() when it closes.
class TEffectFrame : public TFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 180;
    static constexpr int kHeight = 200;
    static constexpr TColor kSwatches[3] = {TColor(0x008000), TColor(0x0000FF), TColor(0x00FFFF)};

    static TEffectFrame* showInPopup(TPopupWindow& host, const std::string& effect,
                                     const QString& applyCaption, bool loop,
                                     const std::filesystem::path& folder);
    static TEffectFrame* instance();
    static void freeInstance();

    std::string value() const;
    bool loop() const;
    bool applyToAll() const;
    // The movie the value names in the folder; empty for "(none)".
    std::filesystem::path movieFile() const;

    TListBoxEx* lbEffects = nullptr;
    TToolBtn* swatches[3] = {};
    TKCheckbox* ckLoop = nullptr;
    QLabel* lbDuration = nullptr;
    QLabel* lbNoEffect = nullptr;
    TKCheckbox* ckApplyAll = nullptr;

public slots:
    // Shows the swatches, loop box and length for an effect, or "No effect".
    void preview();

private:
    explicit TEffectFrame(QWidget* parent = nullptr);
    std::filesystem::path m_folder;
};

} // namespace sc
