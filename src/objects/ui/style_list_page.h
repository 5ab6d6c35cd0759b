// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "common/ui/popup_button.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QListWidgetItem;

namespace sc {

class TColorBtn;
class TColorButton;
class TGaugePick;
class TKBalloon;
class TKBase;
class TKCheckbox;
class TListBoxEx;
class TToolBtn;
class Translator;

// What the style page edits of a styled object. The page drives balloons
// itself; notes, buttons and edit boxes plug in through an implementation of
// their own (see TLFrame::showFor).
class TLStyleTarget {
public:
    virtual ~TLStyleTarget() = default;
    virtual TKBase& object() = 0;
    // "Apply to all balloons", "Apply to all notes"...
    virtual QString applyAllCaption() const = 0;
    virtual std::string style() const = 0;
    virtual void applyStyle(const std::string& style) = 0;
    virtual TColor color() const = 0;
    virtual void applyColor(TColor colour) = 0;
    // The folder whose sub-folders name the colours of the style.
    virtual std::filesystem::path colourFolder(const std::string& style) const = 0;
    // Notes and buttons carry a side glyph chosen from the "Glyphs" folder.
    virtual bool hasGlyph() const { return false; }
    virtual std::string glyph() const { return {}; }
    virtual void applyGlyph(const std::string& name) { (void)name; }
    // The balloon edited, for the shape and Custom controls; null otherwise.
    virtual TKBalloon* balloon() { return nullptr; }
};

// The style popup page of styled objects: the style (a sub-folder of the
// object's skin folder), the skin colour (a colour sub-folder of the style),
// for balloons the shape and the Custom settings, for notes and buttons a
// glyph. Every click acts on the object at once and repaints the canvas.
// One page exists at a time; the owner reads applyToAll() when its popup
// closes and frees the page (freeInstance).
class TLFrame : public TFrame {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 18;
    static constexpr int kColorOpenHeight = 27;
    static constexpr int kCustomOpenHeight = 118;

    explicit TLFrame(QWidget* parent = nullptr);
    ~TLFrame() override;

    // Makes the one page in the host popup for a balloon, fills it from the
    // skin folder (the balloon folder) and sizes the host to it.
    static TLFrame* showFor(TPopupWindow& host, TKBalloon& balloon, const std::string& style,
                            const std::filesystem::path& skinFolder);
    // The same for any styled object.
    static TLFrame* showFor(TPopupWindow& host, std::unique_ptr<TLStyleTarget> target,
                            const std::string& style, const std::filesystem::path& skinFolder);
    static TLFrame* instance();
    static void freeInstance();
    // Not owned: style names are shown through it. Process-wide, set by the
    // program at start-up (null: names shown as they are).
    static void setDictionary(const Translator* dictionary);

    TLStyleTarget* target() const { return m_target.get(); }
    bool applyToAll() const;
    // Style names as listed (lower case; "custom" last for balloons).
    QStringList styleNames() const;
    // Colours of the colour row, left to right.
    std::vector<TColor> colourChoices() const;
    // Index of the pressed colour button; -1 when none.
    int pressedColour() const;
    // Full glyph names ("(none)" first) of notes and buttons.
    const std::vector<std::string>& glyphNames() const { return m_glyphNames; }

    // What a click on a style, a colour or a glyph does.
    void clickStyle(int index);
    void clickColour(int index);
    void clickGlyph(int index);

    TListBoxEx* listBox = nullptr;
    QWidget* panel = nullptr;
    QWidget* pColor = nullptr;
    QWidget* pShape = nullptr;
    TToolBtn* btEllipse = nullptr;
    TToolBtn* btRectangle = nullptr;
    QWidget* pCustom = nullptr;
    QWidget* pApplyAll = nullptr;
    TKCheckbox* ckApplyAll = nullptr;
    QWidget* pGlyph = nullptr;
    TListBoxEx* listBoxGlyph = nullptr;
    TColorBtn* cpCustomBodyColor = nullptr;
    TColorBtn* cpCustomBorderColor = nullptr;
    TGaugePick* gpCustomBorderWidth = nullptr;
    TKCheckbox* ckCustomBevel = nullptr;
    TKCheckbox* ckCustomShadow = nullptr;
    TKCheckbox* ckCustomRoundRect = nullptr;

public slots:
    void onListBoxClick();
    void onListBoxGlyphClick();
    void onBtEllipseClick();
    void onBtRectangleClick();
    void onCustomBodyColorSelected();
    void onCustomBorderColorSelected();
    void onCustomBorderWidthChange(int& position);
    void onCustomBevelClick();
    void onCustomShadowClick();
    void onCustomRoundRectClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load(TPopupWindow& host, std::unique_ptr<TLStyleTarget> target, const std::string& style,
              const std::filesystem::path& skinFolder);
    void fillColours();
    void clearColours();
    void restack();
    void sizeHost();
    void repaintCanvas();
    QString selectedStyle() const;

    std::unique_ptr<TLStyleTarget> m_target;
    TPopupWindow* m_host = nullptr;
    std::filesystem::path m_skinFolder;
    std::vector<std::string> m_glyphNames;
    std::vector<TColorButton*> m_colourButtons;
    int m_lastIndex = -1;
};

} // namespace sc
