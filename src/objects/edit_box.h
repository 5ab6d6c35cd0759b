// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "common/skin_margins.h"
#include "model/object_base.h"
#include "objects/object_kinds.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

// The font the viewer's answer is typed in.
struct TKEditFont {
    std::string name = "Tahoma";
    int32_t size = 8; // points
    TColor color{0x000000};
    bool bold = false;
    bool italic = false;
    uint8_t charset = 1; // the system's default charset
    bool operator==(const TKEditFont&) const = default;

    // Height in pixels at 96 dpi.
    int pixelHeight() const;
};

// A text field of a scene into which the viewer types an answer; the movie
// compares it with the accepted answers. Event 1 runs on an accepted
// answer, event 2 on a wrong one (after its attempts), event 3 when the
// pointer enters the box. The box is drawn from a skin of the Edits folder,
// optionally with a focus skin that fades in while the field has the focus.
class TKEdit : public TKBase {
public:
    static constexpr const char* kTransparent = "transparent";
    static constexpr uint16_t kKeyEnter = 13;
    static constexpr uint16_t kKeyTab = 9;
    // Placeholder style that makes setStyle() load the pictures again.
    static constexpr const char* kForceStyle = "-force-";

    explicit TKEdit(TKObjectScene& scene);

    // --- TKBase ---
    void render() override;
    // The answers joined with "; ".
    std::string getCaption() const override;
    bool defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                             FDTSprite& backgroundSprite) override;
    bool saveToStream(TKStream& stream, bool snapshot) override;
    bool loadFromStream(TKStream& stream, bool snapshot) override;
    TKBase* clone(TKObjectScene& scene) const override;
    void deleteFromSlide() override;

    // --- answers ---
    const std::vector<std::string>& answers() const { return m_answers; }
    // Why an answer cannot be accepted (it would break the movie's label),
    // empty when it can.
    static std::string answerProblem(const std::string& answer);
    // Replaces the answers when they differ and re-renders. An empty list
    // keeps one empty answer, so the box can always pass. False (nothing
    // changed) when an answer has a problem.
    bool setAnswers(const std::vector<std::string>& answers);
    // The answers one a line (CR LF), as the caption import and the
    // property list exchange them.
    std::string answersText() const;
    bool setAnswersText(const std::string& text);

    // --- fields ---
    const TKEditFont& font() const { return m_font; }
    void setFont(const TKEditFont& font);
    const std::string& style() const { return m_style; }
    void setStyle(const std::string& name);
    TColor color() const { return m_color; }
    void setColor(TColor colour);
    bool password() const { return m_password; }
    void setPassword(bool on) { m_password = on; }
    bool caseSensitive() const { return m_caseSensitive; }
    void setCaseSensitive(bool on) { m_caseSensitive = on; }
    bool checkAsYouType() const { return m_checkAsYouType; }
    void setCheckAsYouType(bool on) { m_checkAsYouType = on; }
    // 13 (Enter) or 9 (Tab); other values are refused.
    uint16_t key() const { return m_key; }
    void setKey(uint16_t key);
    const SkinMargins& skinMargins() const { return m_margins; }
    const QImage& skin() const { return m_skin; }
    const QImage& focusSkin() const { return m_focusSkin; }
    bool transparent() const;

    // The pictures of the style and colour; a missing skin file changes
    // nothing, "transparent" empties them and sets its own margins.
    void loadStyle();

private:
    // The file of the style and colour with this suffix ("", " focus"),
    // empty when a name is no plain name of its folder or it is missing.
    std::filesystem::path styleFile(const std::string& suffix) const;
    // The skin of w x h for the movie.
    uint16_t defineSkinSprite(TKMovie& movie, int w, int h) const;
    // The label fields before the wrapper's: case, check, key, count and
    // the answers, each followed by "$p$".
    std::string answerFields() const;

    std::vector<std::string> m_answers;
    TKEditFont m_font;
    std::string m_style;
    TColor m_color{0x808080};
    bool m_password = false;
    bool m_caseSensitive = false;
    bool m_checkAsYouType = false;
    uint16_t m_key = kKeyEnter;
    SkinMargins m_margins{10, 6, 9, 6};
    QImage m_skin;
    QImage m_focusSkin;
};

// The edit box kind of the kind registry.
TKObjectKindDescriptor editBoxKindDescriptor();

} // namespace sc
