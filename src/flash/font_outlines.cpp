// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/font_outlines.h"

#include "flash/font_code_page.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Language whose letters a face of the charset must have, so that a request
// for, say, a Russian face prefers faces with Cyrillic letters.
const char* charsetLanguage(uint16_t charset) {
    switch (charset) {
    case 128:
        return "ja";
    case 129:
    case 130:
        return "ko";
    case 134:
        return "zh-cn";
    case 136:
        return "zh-tw";
    case 161:
        return "el";
    case 162:
        return "tr";
    case 163:
        return "vi";
    case 177:
        return "he";
    case 178:
        return "ar";
    case 186:
        return "lt";
    case 204:
        return "ru";
    case 222:
        return "th";
    case 238:
        return "pl";
    default:
        // matchFont then adds no language to its request.
        return nullptr;
    }
}

// 26.6 fixed point to whole units, halves up.
int32_t fromF26Dot6(FT_Pos v) {
    // The shift rounds down for negative values too: 96 (1.5) gives 2 and -96 (-1.5) gives -1.
    return int32_t((v + 32) >> 6);
}

// Same rule for halves as fromF26Dot6, so points that arrive as doubles land on the same units.
// std::round would turn -1.5 into -2 instead of -1.
int32_t roundHalfUp(double v) {
    return int32_t(std::floor(v + 0.5));
}

// Outline coordinates are y-up; ours are y-down.
OutlinePoint toPoint(const FT_Vector& v) {
    // The sign is turned before rounding. A y of 96 becomes -1 this way, but -2 if the rounded
    // value were negated; rounded(toPointF(v)) would then disagree.
    return {fromF26Dot6(v.x), fromF26Dot6(-v.y)};
}
// Keeps the 1/64 fractions, so that curves are split at full precision and rounded only when
// stored.
OutlinePointF toPointF(const FT_Vector& v) {
    return {v.x / 64.0, -v.y / 64.0};
}
OutlinePoint rounded(OutlinePointF p) {
    return {roundHalfUp(p.x), roundHalfUp(p.y)};
}

OutlinePointF mid(OutlinePointF a, OutlinePointF b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// Recursive halving that appends pieces in path order. A piece holds just its control and end
// point, its start being the end of the piece before it.
void approximate(OutlinePointF p0, OutlinePointF c1, OutlinePointF c2, OutlinePointF p3,
                 double tolerance, int depth, std::vector<QuadraticPiece>& out) {
    // The quadratic with control (3 (c1 + c2) - p0 - p3) / 4 differs from the
    // cubic by at most sqrt(3) / 36 times |p3 - 3 c2 + 3 c1 - p0|.
    double dx = p3.x - 3 * c2.x + 3 * c1.x - p0.x;
    double dy = p3.y - 3 * c2.y + 3 * c1.y - p0.y;
    // Halving a cubic divides this bound by eight, so an error of 4 units falls to 0.5 after one
    // split.
    double error = std::sqrt(3.0) / 36.0 * std::hypot(dx, dy);
    // At depth 0 the piece is taken even above the tolerance, which bounds the recursion.
    if (error <= tolerance || depth == 0) {
        // A cubic that is really a quadratic gets its control back: 0, 2, 2, 0 in one coordinate
        // has error 0 and control 3 * 4 / 4 = 3.
        OutlinePointF q{(3 * (c1.x + c2.x) - p0.x - p3.x) / 4,
                        (3 * (c1.y + c2.y) - p0.y - p3.y) / 4};
        out.push_back({q, p3});
        return;
    }
    // Split at the middle (de Casteljau).
    OutlinePointF a = mid(p0, c1), b = mid(c1, c2), c = mid(c2, p3);
    OutlinePointF ab = mid(a, b), bc = mid(b, c);
    // Lies on the curve; it ends the first half and starts the second.
    OutlinePointF m = mid(ab, bc);
    approximate(p0, a, ab, m, tolerance, depth - 1, out);
    approximate(m, bc, c, p3, tolerance, depth - 1, out);
}

// Outline under construction while FreeType walks a glyph.
struct Decomposer {
    GlyphOutline* out;
    // Current pen position, unrounded. FreeType passes no start point to cubicTo, so every
    // callback must update this, even those that do not read it.
    FT_Vector last{};

    // Needs an open contour; FreeType begins each one with moveTo.
    std::vector<OutlineRecord>& records() { return out->contours.back().records; }

    // The callbacks are static because FreeType takes plain function pointers; the Decomposer
    // travels in user. A nonzero return would stop the walk.
    static int moveTo(const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        d->out->contours.push_back({toPoint(*to), {}});
        d->last = *to;
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        auto& recs = d->records();
        // Consecutive lines share one record and a curve ends the run: line, line, curve, line
        // gives a Line record of two points, a QSpline and a Line record of one.
        if (recs.empty() || recs.back().kind != OutlineRecord::Kind::Line)
            recs.push_back({OutlineRecord::Kind::Line, {}});
        recs.back().points.push_back(toPoint(*to));
        d->last = *to;
        return 0;
    }
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        d->records().push_back({OutlineRecord::Kind::QSpline, {toPoint(*control), toPoint(*to)}});
        d->last = *to;
        return 0;
    }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        auto pieces =
            cubicToQuadratics(toPointF(d->last), toPointF(*c1), toPointF(*c2), toPointF(*to));
        for (size_t i = 0; i < pieces.size(); ++i) {
            // Inner joints are rounded from the split curve, while the last end comes from
            // FreeType's own point, as in the other callbacks, so the next record starts exactly
            // there.
            OutlinePoint end = i + 1 == pieces.size() ? toPoint(*to) : rounded(pieces[i].end);
            d->records().push_back(
                {OutlineRecord::Kind::QSpline, {rounded(pieces[i].control), end}});
        }
        d->last = *to;
        return 0;
    }
};

std::string ftError(const char* what, FT_Error err) {
    return std::string(what) + " (FreeType error " + std::to_string(err) + ")";
}

} // namespace

// Yields at least one piece, and the last one ends at p3 itself, because the recursion hands that
// point down unchanged.
std::vector<QuadraticPiece> cubicToQuadratics(OutlinePointF p0, OutlinePointF c1, OutlinePointF c2,
                                              OutlinePointF p3, double tolerance) {
    std::vector<QuadraticPiece> out;
    // Ten halvings give 1,024 pieces, far more than any glyph curve needs.
    approximate(p0, c1, c2, p3, tolerance, 10, out);
    return out;
}

// Fontconfig answers with the nearest face it has, so a result does not mean that the requested
// family is installed; the family field tells what was found.
std::optional<FontMatch> matchFont(const std::string& family, bool bold, bool italic,
                                   uint16_t charset) {
    if (!FcInit())
        return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return std::nullopt;
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Only a preference in the matching, which is why open tests the face again.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (const char* lang = charsetLanguage(charset))
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    // Both substitutions must run before FcFontMatch: the first applies the configuration's
    // aliases and rules, the second fills in what is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found)
        return std::nullopt;

    std::optional<FontMatch> match;
    FcChar8* file = nullptr;
    // The strings read here belong to the found pattern, so they are copied into match before it
    // is destroyed. A pattern without a file name leaves match empty.
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
        match.emplace();
        match->file = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch)
            match->index = index;
        FcChar8* name = nullptr;
        if (FcPatternGetString(found, FC_FAMILY, 0, &name) == FcResultMatch && name)
            match->family = reinterpret_cast<const char*>(name);
        // Fontconfig sets this, and a slanting matrix, when the chosen face lacks the wanted style
        // and it has to be imitated.
        FcBool embolden = FcFalse;
        if (FcPatternGetBool(found, FC_EMBOLDEN, 0, &embolden) == FcResultMatch)
            match->embolden = embolden == FcTrue;
        FcMatrix* matrix = nullptr;
        // Only the presence of a slant is kept, not its amount; glyph applies FreeType's own.
        if (FcPatternGetMatrix(found, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix)
            match->oblique = matrix->xy != 0;
    }
    FcPatternDestroy(found);
    return match;
}

// Everything an open font holds. The FreeType handles stay null until acquired, so open can give
// up at any step and leave the cleanup to the destructor.
struct FontOutlines::Impl {
    // How a UTF-16 character is looked up in the face's character map.
    enum class Lookup { Unicode, Symbol, CodePage, Native };

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FontMatch match;
    // Stays Native when open can select none of the maps it tries; lookups then use whatever map
    // FreeType has active.
    Lookup lookup = Lookup::Native;
    // Read only for the CodePage lookup.
    uint16_t codePage = 1252;

    ~Impl() {
        // The face goes first, because closing the library destroys its faces as well.
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    // Returns 0 for a character the face lacks, which is also the index of its missing-glyph
    // picture.
    FT_UInt glyphIndex(char16_t code) const {
        switch (lookup) {
        case Lookup::Unicode:
        case Lookup::Native:
            return FT_Get_Char_Index(face, code);
        case Lookup::Symbol: {
            // Symbol faces keep their glyphs at U+F000 + byte; accept the bare
            // byte as well.
            FT_UInt index = FT_Get_Char_Index(face, code);
            // Tried only after the direct lookup failed: 0x41 is retried as 0xF041, and below
            // 0xF041 as 0x41.
            if (index == 0 && code < 0x100)
                index = FT_Get_Char_Index(face, 0xF000u + code);
            if (index == 0 && code >= 0xF000 && code <= 0xF0FF)
                index = FT_Get_Char_Index(face, code - 0xF000u);
            return index;
        }
        case Lookup::CodePage: {
            uint16_t c = charToCodePageCode(code, codePage);
            // A code of 0 means the code page has no such character, so the map is not asked.
            return c == 0 ? 0 : FT_Get_Char_Index(face, c);
        }
        }
        return 0;
    }
};

FontOutlines::FontOutlines(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here, where Impl is complete, as the unique_ptr needs in order to delete it.
FontOutlines::~FontOutlines() = default;

Result<std::unique_ptr<FontOutlines>> FontOutlines::open(const std::string& family, bool bold,
                                                         bool italic, uint16_t charset) {
    auto fail = [](std::string message) -> Result<std::unique_ptr<FontOutlines>> {
        return Error{ErrorKind::Failed, std::move(message)};
    };
    std::optional<FontMatch> match = matchFont(family, bold, italic, charset);
    if (!match)
        return Error{ErrorKind::Missing, "no installed font matches \"" + family + "\""};

    auto impl = std::make_unique<Impl>();
    impl->match = *match;
    if (FT_Error err = FT_Init_FreeType(&impl->library)) {
        impl->library = nullptr;
        return fail(ftError("the font engine cannot start", err));
    }
    std::string file = match->file.string();
    if (FT_Error err = FT_New_Face(impl->library, file.c_str(), match->index, &impl->face)) {
        impl->face = nullptr;
        return fail(ftError(("the font file " + file + " cannot be read").c_str(), err));
    }
    if (!FT_IS_SCALABLE(impl->face))
        return fail("the font file " + file + " holds no outlines");
    // Width 0 means the same as the height. With kGlyphEmSize pixels to the em, one whole pixel in
    // FreeType's 26.6 coordinates is one unit of our outlines.
    if (FT_Error err = FT_Set_Pixel_Sizes(impl->face, 0, kGlyphEmSize))
        return fail(ftError(("the font file " + file + " cannot be scaled").c_str(), err));

    // A successful select also makes the map the active one, so glyphIndex need only know its
    // kind. Unicode comes first, as it takes our characters unchanged.
    if (FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE) == 0) {
        impl->lookup = Impl::Lookup::Unicode;
    } else if (FT_Select_Charmap(impl->face, FT_ENCODING_MS_SYMBOL) == 0) {
        impl->lookup = Impl::Lookup::Symbol;
    } else {
        // Faces with only a legacy map: look characters up by their code in
        // that map's code page.
        static constexpr struct {
            FT_Encoding encoding;
            uint16_t codePage;
        } kLegacy[] = {{FT_ENCODING_SJIS, 932},
                       {FT_ENCODING_PRC, 936},
                       {FT_ENCODING_BIG5, 950},
                       {FT_ENCODING_WANSUNG, 949},
                       {FT_ENCODING_JOHAB, 1361}};
        for (const auto& legacy : kLegacy) {
            if (FT_Select_Charmap(impl->face, legacy.encoding) == 0) {
                impl->lookup = Impl::Lookup::CodePage;
                impl->codePage = legacy.codePage;
                break;
            }
        }
    }
    return std::unique_ptr<FontOutlines>(new FontOutlines(std::move(impl)));
}

const FontMatch& FontOutlines::match() const {
    return m_impl->match;
}

FontTextMetrics FontOutlines::textMetrics() const {
    FT_Face face = m_impl->face;
    double ascent = face->ascender;
    // FreeType gives the descender as negative below the baseline; ours counts downwards.
    double descent = -face->descender;
    // Line metrics of the desktop's text metrics: the OS/2 table's Windows
    // ascent and descent, which also bound every glyph of the face.
    auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Version 0xFFFF is FreeType's mark for a missing table. Two zero fields would make a line
    // without height, so the face's general values stay in that case.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
    // From font units to em units; the test avoids a division by zero.
    double scale = face->units_per_EM > 0 ? double(kGlyphEmSize) / face->units_per_EM : 1.0;
    FontTextMetrics m;
    // Rounds halves to even in the default mode, unlike the outline coordinates.
    m.ascent = int32_t(std::nearbyint(ascent * scale));
    m.descent = int32_t(std::nearbyint(descent * scale));
    // The part of the line height beyond the em, never negative.
    m.internalLeading = std::max(0, m.ascent + m.descent - kGlyphEmSize);
    return m;
}

// Loads the glyph into the face's single slot and reads everything from there, so the slot's
// contents last only until the next call. A character the face lacks is no error: index 0 loads
// the missing-glyph picture.
Result<GlyphOutline> FontOutlines::glyph(char16_t code) {
    auto fail = [](std::string message) -> Result<GlyphOutline> {
        return Error{ErrorKind::Failed, std::move(message)};
    };
    FT_Face face = m_impl->face;
    FT_UInt index = m_impl->glyphIndex(code);
    // Hinting would bend the shape to the pixel grid, and an embedded bitmap would have no
    // contours to walk.
    if (FT_Error err = FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
        return fail(ftError("the glyph cannot be loaded", err));
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return fail("the glyph has no outline");
    // Both effects alter the slot in place, and emboldening can widen the advance, so they have to
    // come before the outline, advance and box are read.
    if (m_impl->match.embolden)
        FT_GlyphSlot_Embolden(slot);
    if (m_impl->match.oblique)
        FT_GlyphSlot_Oblique(slot);

    GlyphOutline out;
    Decomposer decomposer{&out};
    // Zeroed so that shift and delta are 0 and the coordinates reach the callbacks unscaled.
    FT_Outline_Funcs funcs{};
    funcs.move_to = &Decomposer::moveTo;
    funcs.line_to = &Decomposer::lineTo;
    funcs.conic_to = &Decomposer::conicTo;
    funcs.cubic_to = &Decomposer::cubicTo;
    // A space has no contours; it ends up with an advance and an otherwise default box.
    if (slot->outline.n_contours > 0) {
        if (FT_Error err = FT_Outline_Decompose(&slot->outline, &funcs, &decomposer))
            return fail(ftError("the glyph outline is damaged", err));
    }

    out.metrics.advance = fromF26Dot6(slot->advance.x);
    if (!out.contours.empty()) {
        FT_BBox box{};
        FT_Outline_Get_BBox(&slot->outline, &box);
        // Whole units that enclose the outline.
        int32_t left = int32_t(box.xMin >> 6);
        int32_t right = int32_t((box.xMax + 63) >> 6);
        int32_t top = int32_t((box.yMax + 63) >> 6);
        int32_t bottom = int32_t(box.yMin >> 6);
        // The box's upper left corner, with y turned to point down like the contours.
        out.metrics.origin = {left, -top};
        out.metrics.blackBoxX = right - left;
        out.metrics.blackBoxY = top - bottom;
    }
    return out;
}

} // namespace sc
