// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/object_kinds.h"

#include "model/object_base.h"
#include "model/project.h"
#include "objects/balloon.h"
#include "objects/blur.h"
#include "objects/edit_box.h"
#include "objects/hotkey.h"
#include "objects/image.h"
#include "objects/interactive_kinds.h"
#include "objects/kind_properties.h"
#include "objects/shape.h"
#include "objects/zoom_area.h"

#include <memory>

namespace sc {

namespace {

// Builds the table of object kinds that the rest of the program can look up, list and create
// objects from. Each property function turns the accessors of one class into descriptors, and
// makeDescriptors joins them with factories and with descriptors supplied by other modules. The
// table is built on first use and then shared unchanged, so the lookups can hand out plain
// pointers into it. Registration copies the kind codes and factories into a registry and installs
// the tool setups, which adjust an object according to the tool that made it.
template <class K> using Properties = TKKindProperties<K>;

// The id is what TKObjectKindDescriptor::property searches for, so it must be unique within the
// list. The labels need not be: customBodyColor, buttonFillColor and bandColor all read "Fill
// Color". The continue button and band entries read through continueSettings() but write through
// the balloon's own setters, so a change goes through the object and not straight into the
// settings.
std::vector<TKPropertyDescriptor> balloonProperties() {
    using P = Properties<TKBalloon>;
    using B = TKBalloon;
    using T = TKPropertyType;
    // An int64_t limit holds all 32 bits of a colour without a sign. Opaque black as ARGB,
    // 0xFF000000, travels as 4278190080 and the setter's cast to uint32_t gives the same bits
    // back.
    constexpr int64_t kColourMax = 0xFFFFFFFFll;
    // The setters narrow the int64_t they receive, so the declared limits must fit the target
    // type: 255 is the largest bandAlpha that uint8_t can hold, and 256 would wrap to 0. The tail
    // angle ends at 359 because 360 would name the same direction as 0.
    return {
        P::text(
            "text", "Text", T::RichText, [](const B& b) { return b.text(); },
            [](B& b, const std::string& v) { b.setText(v); }),
        P::number(
            "tailAngle", "Tail", T::Integer, 0, 359,
            [](const B& b) { return int64_t(b.tailAngle()); },
            [](B& b, int64_t v) { b.setTailAngle(int32_t(v)); }),
        P::number(
            "verticalAlign", "Vertical alignment", T::Choice, 0, 2,
            [](const B& b) { return int64_t(b.verticalAlign()); },
            [](B& b, int64_t v) { b.setVerticalAlign(uint8_t(v)); }, {"Top", "Middle", "Bottom"}),
        P::text(
            "style", "Style", T::Text, [](const B& b) { return b.style(); },
            [](B& b, const std::string& v) { b.setStyle(v); }),
        P::number(
            "color", "Color", T::Colour, 0, kColourMax,
            [](const B& b) { return int64_t(b.color().value()); },
            [](B& b, int64_t v) { b.setColor(TColor(uint32_t(v))); }),
        P::text(
            "shape", "Shape", T::Text, [](const B& b) { return b.shape(); },
            [](B& b, const std::string& v) { b.setShape(v); }),
        P::number(
            "customBodyColor", "Fill Color", T::Colour, 0, kColourMax,
            [](const B& b) { return int64_t(b.customBodyColor().value()); },
            [](B& b, int64_t v) { b.setCustomBodyColor(TColor(uint32_t(v))); }),
        P::number(
            "customBorderColor", "Border color", T::Colour, 0, kColourMax,
            [](const B& b) { return int64_t(b.customBorderColor().value()); },
            [](B& b, int64_t v) { b.setCustomBorderColor(TColor(uint32_t(v))); }),
        P::number(
            "customBorderWidth", "Border width", T::Integer, 1, 5,
            [](const B& b) { return int64_t(b.customBorderWidth()); },
            [](B& b, int64_t v) { b.setCustomBorderWidth(int32_t(v)); }),
        P::flag(
            "customRoundedCorners", "Rounded Corners",
            [](const B& b) { return b.customRoundedCorners(); },
            [](B& b, bool v) { b.setCustomRoundedCorners(v); }),
        P::flag(
            "customBevel", "Bevel", [](const B& b) { return b.customBevel(); },
            [](B& b, bool v) { b.setCustomBevel(v); }),
        P::flag(
            "customShadow", "Drop Shadow", [](const B& b) { return b.customShadow(); },
            [](B& b, bool v) { b.setCustomShadow(v); }),
        P::flag(
            "clickToContinue", "Click to Continue",
            [](const B& b) { return b.continueSettings().clickToContinue; },
            [](B& b, bool v) { b.setClickToContinue(v); }),
        P::text(
            "buttonCaption", "Caption", T::Text,
            [](const B& b) { return b.continueSettings().buttonCaption; },
            [](B& b, const std::string& v) { b.setButtonCaption(v); }),
        P::flag(
            "buttonUsesText", "Show the text",
            [](const B& b) { return b.continueSettings().buttonUsesText; },
            [](B& b, bool v) { b.setButtonUsesText(v); }),
        P::number(
            "buttonMode", "Mode", T::Choice, 0, 2,
            [](const B& b) { return int64_t(b.continueSettings().buttonMode); },
            [](B& b, int64_t v) { b.setButtonMode(uint8_t(v)); },
            {"Attach", "Align Top", "Align Bottom"}),
        P::number(
            "buttonBorderColor", "Border Color", T::Argb, 0, kColourMax,
            [](const B& b) { return int64_t(b.continueSettings().buttonBorderColor); },
            [](B& b, int64_t v) { b.setButtonBorderColor(uint32_t(v)); }),
        P::number(
            "buttonFillColor", "Fill Color", T::Argb, 0, kColourMax,
            [](const B& b) { return int64_t(b.continueSettings().buttonFillColor); },
            [](B& b, int64_t v) { b.setButtonFillColor(uint32_t(v)); }),
        P::number(
            "buttonTextColor", "Text Color", T::Argb, 0, kColourMax,
            [](const B& b) { return int64_t(b.continueSettings().buttonTextColor); },
            [](B& b, int64_t v) { b.setButtonTextColor(uint32_t(v)); }),
        P::number(
            "bandColor", "Fill Color", T::Argb, 0, kColourMax,
            [](const B& b) { return int64_t(b.continueSettings().bandColor); },
            [](B& b, int64_t v) { b.setBandColor(uint32_t(v)); }),
        P::number(
            "bandAlpha", "Opacity", T::Integer, 0, 255,
            [](const B& b) { return int64_t(b.continueSettings().bandAlpha); },
            [](B& b, int64_t v) { b.setBandAlpha(uint8_t(v)); }),
        P::number(
            "bandRolloverColor", "Fill Color (rollover)", T::Argb, 0, kColourMax,
            [](const B& b) { return int64_t(b.continueSettings().bandRolloverColor); },
            [](B& b, int64_t v) { b.setBandRolloverColor(uint32_t(v)); }),
        P::number(
            "bandRolloverAlpha", "Opacity (rollover)", T::Integer, 0, 255,
            [](const B& b) { return int64_t(b.continueSettings().bandRolloverAlpha); },
            [](B& b, int64_t v) { b.setBandRolloverAlpha(uint8_t(v)); }),
        P::text(
            "buttonFontName", "Font", T::Text,
            [](const B& b) { return b.continueSettings().buttonFontName; },
            [](B& b, const std::string& v) { b.setButtonFontName(v); }),
        P::number(
            "buttonFontSize", "Font size", T::Integer, 1, 200,
            [](const B& b) { return int64_t(b.continueSettings().buttonFontSize); },
            [](B& b, int64_t v) { b.setButtonFontSize(int32_t(v)); }),
        P::number(
            "buttonFontStyle", "Font style", T::Integer, 0, 3,
            [](const B& b) { return int64_t(b.continueSettings().buttonFontStyle); },
            [](B& b, int64_t v) { b.setButtonFontStyle(uint8_t(v)); }),
    };
}

// Border and fill are Argb entries here and carry their own alpha byte, while opacity is a
// separate value from 0 to 255. A line size of 0 is allowed, unlike the balloon's border width,
// which starts at 1.
std::vector<TKPropertyDescriptor> shapeProperties() {
    using P = Properties<TKShape>;
    using S = TKShape;
    using T = TKPropertyType;
    constexpr int64_t kColourMax = 0xFFFFFFFFll;
    // The choice names follow the stored values, so 0 shows "Rectangle" and 1 shows "Ellipse".
    return {
        P::number(
            "shapeType", "Shape", T::Choice, 0, 1,
            [](const S& s) { return int64_t(s.shapeType()); },
            [](S& s, int64_t v) { s.setShapeType(uint8_t(v)); }, {"Rectangle", "Ellipse"}),
        P::number(
            "borderColor", "Border Color", T::Argb, 0, kColourMax,
            [](const S& s) { return int64_t(s.borderColor()); },
            [](S& s, int64_t v) { s.setBorderColor(uint32_t(v)); }),
        P::number(
            "lineSize", "Border Width", T::Integer, 0, kShapeMaxLineSize,
            [](const S& s) { return int64_t(s.lineSize()); },
            [](S& s, int64_t v) { s.setLineSize(int32_t(v)); }),
        P::number(
            "fillColor", "Fill Color", T::Argb, 0, kColourMax,
            [](const S& s) { return int64_t(s.fillColor()); },
            [](S& s, int64_t v) { s.setFillColor(uint32_t(v)); }),
        P::number(
            "opacity", "Opacity", T::Integer, 0, 255,
            [](const S& s) { return int64_t(s.opacity()); },
            [](S& s, int64_t v) { s.setOpacity(int32_t(v)); }),
        P::flag(
            "fillOuterArea", "Fill outer area", [](const S& s) { return s.fillOuterArea(); },
            [](S& s, bool v) {
                s.setFillOuterArea(v);
                // The rule has to run after the flag is stored, so that it works with the new
                // value. Code that sets the flag without going through this property must apply
                // the rule itself.
                s.applyRotationRule();
            }),
    };
}

// Opacity and tolerance both run from 0 to 255 and are passed on as int32_t, so the cast loses
// nothing within the range.
std::vector<TKPropertyDescriptor> imageProperties() {
    using P = Properties<TKImage>;
    using I = TKImage;
    return {
        P::number(
            "opacity", "Opacity", TKPropertyType::Integer, 0, 255,
            [](const I& i) { return int64_t(i.imageOpacity()); },
            [](I& i, int64_t v) { i.setImageOpacity(int32_t(v)); }),
        P::flag(
            "transparent", "Transparent", [](const I& i) { return i.transparent(); },
            [](I& i, bool v) {
                // When canKey() is false the request is dropped without an error, for switching
                // off as well as on. A caller that needs to know the outcome has to read the
                // property back.
                if (i.canKey())
                    i.setTransparent(v);
            }),
        P::number(
            "tolerance", "Tolerance", TKPropertyType::Integer, 0, 255,
            [](const I& i) { return int64_t(i.tolerance()); },
            [](I& i, int64_t v) { i.setTolerance(int32_t(v)); }),
    };
}

std::vector<TKPropertyDescriptor> hotkeyProperties() {
    using P = Properties<TKHotkey>;
    using H = TKHotkey;
    // The shortcut is one 16-bit value, hence the limit of 0xFFFF: the largest number that the
    // cast to uint16_t keeps whole.
    return {
        P::number(
            "shortcut", "Shortcut", TKPropertyType::Integer, 0, 0xFFFF,
            [](const H& h) { return int64_t(h.shortcut()); },
            [](H& h, int64_t v) {
                h.setShortcut(uint16_t(v));
                // Loaded again after the new shortcut is stored. In the opposite order the style
                // would be loaded while the hotkey still held the old one.
                h.loadStyle();
            }),
        P::text(
            "style", "Style", TKPropertyType::Text, [](const H& h) { return h.style(); },
            [](H& h, const std::string& v) { h.setStyle(v); }),
        P::number(
            "fontSize", "Size", TKPropertyType::Integer, 8, 30,
            [](const H& h) { return int64_t(h.fontSize()); },
            [](H& h, int64_t v) { h.setFontSize(int32_t(v)); }),
    };
}

std::vector<TKPropertyDescriptor> blurProperties() {
    using P = Properties<TKBlur>;
    using B = TKBlur;
    // The value is an index, as the accessor names and the int32_t cast show, and its limits come
    // from the blur's own constants, so a change there reaches this entry too.
    return {
        P::number(
            "radius", "Radius", TKPropertyType::Integer, kBlurRadiusMin, kBlurRadiusMax,
            [](const B& b) { return int64_t(b.radiusIndex()); },
            [](B& b, int64_t v) { b.setRadiusIndex(int32_t(v)); }),
    };
}

// The order of the calls is the order in which the kinds are listed. Kind codes should stay
// distinct, because both findObjectKind and registration settle on the first entry with a given
// code.
std::vector<TKObjectKindDescriptor> makeDescriptors() {
    std::vector<TKObjectKindDescriptor> kinds;
    kinds.push_back({kKindBalloon, "balloon", "Balloon",
                     [](TKObjectScene& scene) -> std::unique_ptr<TKBase> {
                         // The lambda names unique_ptr<TKBase> as its return type, so factories of
                         // different classes share one signature. The caller owns the new object.
                         return std::make_unique<TKBalloon>(scene);
                     },
                     balloonProperties()});
    kinds.push_back(textKindDescriptor());
    kinds.push_back(noteKindDescriptor());
    // Takes the list by reference and adds to it in place, unlike the neighbouring calls, which
    // return one descriptor each.
    addInteractiveKinds(kinds);
    kinds.push_back(editBoxKindDescriptor());
    kinds.push_back({kKindShape, "shape", "Shape",
                     [](TKObjectScene& scene) -> std::unique_ptr<TKBase> {
                         return std::make_unique<TKShape>(scene);
                     },
                     shapeProperties()});
    kinds.push_back({kKindImage, "image", "Image",
                     [](TKObjectScene& scene) -> std::unique_ptr<TKBase> {
                         return std::make_unique<TKImage>(scene);
                     },
                     imageProperties()});
    kinds.push_back({kKindBlur, "blur", "Blur",
                     [](TKObjectScene& scene) -> std::unique_ptr<TKBase> {
                         return std::make_unique<TKBlur>(scene);
                     },
                     blurProperties()});
    kinds.push_back({kKindHotkey, "hotkey", "Hotkey",
                     [](TKObjectScene& scene) -> std::unique_ptr<TKBase> {
                         return std::make_unique<TKHotkey>(scene);
                     },
                     hotkeyProperties()});
    kinds.push_back(zoomAreaKindDescriptor());
    return kinds;
}

// Tool code of the balloon tool.
constexpr int kBalloonTool = 0;

} // namespace

// Compares the whole id, case included, and returns null when there is no match. The pointer leads
// into this descriptor's own list, so it lasts only as long as the descriptor and must not be kept
// from a temporary copy.
const TKPropertyDescriptor* TKObjectKindDescriptor::property(const std::string& propertyId) const {
    for (const TKPropertyDescriptor& p : properties)
        if (propertyId == p.id)
            return &p;
    return nullptr;
}

const std::vector<TKObjectKindDescriptor>& objectKindDescriptors() {
    // A function-local static is built once, on the first call, and its initialisation is
    // thread-safe in C++. It also avoids depending on the order in which globals of other source
    // files are set up.
    static const std::vector<TKObjectKindDescriptor> kinds = makeDescriptors();
    return kinds;
}

// Null means that no descriptor has this code, so a kind read from outside must be checked before
// use. A pointer that is found stays valid until the program shuts down, since the shared table is
// never changed.
const TKObjectKindDescriptor* findObjectKind(uint8_t kind) {
    for (const TKObjectKindDescriptor& d : objectKindDescriptors())
        if (d.kind == kind)
            return &d;
    return nullptr;
}

namespace {

void registerImageToolSetups() {
    // The three image tools take their pictures from a file, the cliparts
    // or the screen.
    for (int tool = kImageFileTool; tool <= kImageScreenTool; ++tool)
        setObjectToolSetup(tool, [](TKBase& object, int code) {
            // One captureless lambda serves the three tools because the tool code arrives as an
            // argument. The source kind is the distance from the first tool: kImageFileTool gives
            // 0, the next gives 1 and kImageScreenTool gives 2. The tool codes must therefore stay
            // consecutive and in the order of the source kinds.
            if (auto* image = dynamic_cast<TKImage*>(&object))
                image->setSourceKind(uint8_t(code - kImageFileTool));
            return true;
        });
}

} // namespace

// A kind the registry already has keeps its factory, so a caller can register its own version
// beforehand, and a second call does not register a kind twice. The tool setups are not tied to
// the registry passed in and are set again on every call.
void registerObjectKinds(TKObjectRegistry& registry) {
    for (const TKObjectKindDescriptor& d : objectKindDescriptors())
        if (!registry.hasKind(d.kind))
            registry.registerKind(d.kind, d.factory);
    // A new balloon takes the size of its text.
    setObjectToolSetup(kBalloonTool, [](TKBase& object, int) {
        // autoSize is virtual in TKBase, so no cast to the balloon class is needed here.
        object.autoSize(true);
        return true;
    });
    setNoteToolSetup();
    registerImageToolSetups();
    setZoomAreaToolSetup();
    // The rectangle and ellipse tools make shapes of their type.
    for (const int tool : {kRectangleTool, kEllipseTool})
        setObjectToolSetup(tool, [](TKBase& object, int code) {
            // Any code other than kEllipseTool gives a rectangle, so a further shape tool needs
            // its own case here as well as a place in the loop.
            if (auto* shape = dynamic_cast<TKShape*>(&object))
                shape->setShapeType(code == kEllipseTool ? kShapeEllipse : kShapeRectangle);
            return true;
        });
}

void registerObjectKinds() {
    registerObjectKinds(defaultObjectRegistry());
}

} // namespace sc
