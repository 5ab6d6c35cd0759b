// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/edit_box.h"

#include "common/bitmap.h"
#include "common/common_unit.h"
#include "common/image_utils.h"
#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/text_utils.h"
#include "model/media_name.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Keeps a box with a list of answers, a font and a skin, and paints the joined answers over the
// skin into m_image. Changes of style or colour go through loadStyle, which picks skin, margins
// and minimum size and then renders; changes of answers or font render directly. The caption cache
// ties answers to picture: empty means "join again", so code that replaces m_answers must clear it
// before rendering. Copying rebuilds the skin in the target scene instead of sharing the source's.
constexpr const char* kDefaultAnswer = "your answer";

bool loadPicture(const fs::path& file, QImage& picture) {
    // With an error code the file test reports failure instead of throwing. The caller's picture
    // is assigned only after every check has passed.
    std::error_code ec;
    QImage loaded;
    if (file.empty() || !fs::is_regular_file(file, ec) || !loadBitmapFile(file.string(), loaded) ||
        isEmptyBitmap(loaded))
        return false;
    picture = loaded.convertToFormat(QImage::Format_ARGB32);
    return true;
}

QFont answerFont(const TKEditFont& f) {
    QFont font(QString::fromStdString(f.name));
    font.setPixelSize(std::max(1, f.pixelHeight()));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

} // namespace

int TKEditFont::pixelHeight() const {
    // The sign of the size is ignored: 12 and -12 both give 16 pixels. A size of 0 gives 0, which
    // answerFont raises to 1.
    return int(std::lround(std::abs(double(size)) * 96.0 / 72.0));
}

TKEdit::TKEdit(TKObjectScene& scene) : TKBase(scene) {
    setKind(kKindEdit);
    setHasEvents(1);
    const TProgramSettings& s = scene.context().settings();
    // Answers and font are set before the style, because setStyle can lead through loadStyle to
    // render, which reads both.
    m_answers = {kDefaultAnswer};
    m_font = TKEditFont{};
    std::string style = s.editBoxStyle();
    setStyle(style.empty() ? std::string("Classic") : style);
    setColor(TColor(s.editBoxColour()));
}

// ---- Answers ----------------------------------------------------------------------------------

std::string TKEdit::answerProblem(const std::string& answer) {
    for (const char* mark : {"$p$", "$sc$"})
        if (answer.find(mark) != std::string::npos)
            return std::string("An answer cannot contain \"") + mark + "\".";
    return {};
}

bool TKEdit::setAnswers(const std::vector<std::string>& answers) {
    // The whole list is checked before anything changes, so one refused answer leaves the object
    // as it was.
    for (const std::string& a : answers)
        if (!answerProblem(a).empty())
            return false;
    std::vector<std::string> list = answers;
    // An empty list becomes one empty answer. This comes before the comparison, so clearing an
    // already blank box does not render again.
    if (list.empty())
        list.emplace_back();
    if (list == m_answers)
        return true;
    m_answers = std::move(list);
    // Must precede render, which would otherwise paint the old joined text.
    setCaptionCache("");
    render();
    return true;
}

std::string TKEdit::answersText() const {
    std::string out;
    for (size_t i = 0; i < m_answers.size(); ++i)
        out += (i ? "\r\n" : "") + m_answers[i];
    return out;
}

bool TKEdit::setAnswersText(const std::string& text) {
    std::vector<std::string> list;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        // Without a further line feed the count is npos, which takes the rest of the text.
        // "a\r\nb\r\n" gives "a", "b" and a last empty answer.
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        list.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return setAnswers(list);
}

// ---- Fields -----------------------------------------------------------------------------------

void TKEdit::setFont(const TKEditFont& font) {
    m_font = font;
    render();
}

void TKEdit::setStyle(const std::string& name) {
    // An unchanged name skips the reload; clone works round this with kForceStyle.
    if (name == m_style)
        return;
    m_style = name;
    loadStyle();
}

void TKEdit::setColor(TColor colour) {
    if (colour == m_color)
        return;
    m_color = colour;
    loadStyle();
}

void TKEdit::setKey(uint16_t key) {
    // Any other key is ignored and the earlier one stays.
    if (key == kKeyEnter || key == kKeyTab)
        m_key = key;
}

bool TKEdit::transparent() const {
    return equalsIgnoringAsciiCase(m_style, kTransparent);
}

// ---- Style ------------------------------------------------------------------------------------

fs::path TKEdit::styleFile(const std::string& suffix) const {
    return styleSkinFile(scene().context().folders().editsFolder, m_style, colorToText(m_color),
                         suffix);
}

// If the skin cannot be loaded, neither branch runs: the previous skin, margins and minimum size
// stay in use, although m_style already holds the new name.
void TKEdit::loadStyle() {
    if (transparent()) {
        // Overrides whatever setColor has just stored, so a transparent box never keeps a colour.
        m_color = clNone;
        m_margins = {10, 6, 9, 6};
        setMinSize(46, 30);
        m_skin = QImage();
        m_focusSkin = QImage();
    } else if (QImage skin; loadPicture(styleFile(""), skin)) {
        m_skin = skin;
        m_margins = findSkinMargins(m_skin);
        setMinSize(m_skin.width(), m_skin.height());
        QImage focus;
        // Cleared when there is no focus picture, or the one of the previous style would remain.
        m_focusSkin = loadPicture(styleFile(" focus"), focus) ? focus : QImage();
    }
    render();
}

// ---- Picture ----------------------------------------------------------------------------------

void TKEdit::render() {
    const double bw = std::nearbyint(double(m_bounds.right) - m_bounds.left);
    const double bh = std::nearbyint(double(m_bounds.bottom) - m_bounds.top);
    // Clamped while still a double, since converting a value beyond int's range is undefined.
    const int W = int(std::clamp(bw, 0.0, double(kMaxBitmapSide)));
    const int H = int(std::clamp(bh, 0.0, double(kMaxBitmapSide)));
    if (W <= 0 || H <= 0) {
        m_image = QImage();
        // The base class still renders when the box has no area, with a null image.
        TKBase::render();
        return;
    }
    m_image = newBitmap(W, H);
    m_image.fill(0x00000000u);
    if (!transparent() && !isEmptyBitmap(m_skin))
        drawSkinScaled(m_image, m_skin);

    if (!m_answers.empty()) {
        QString text = QString::fromStdString(getCaption());
        const QFont font = answerFont(m_font);
        const QFontMetrics metrics(font);
        const int width = W - m_margins.left - m_margins.right;
        // Text too wide loses characters from its end, but a line too high is left out altogether.
        // H = 30 with margins of 6 and 6 allows a line of up to 20.
        const int height = H - m_margins.top - m_margins.bottom + 2;
        while (!text.isEmpty() && metrics.horizontalAdvance(text) > width)
            text.chop(1);
        if (!text.isEmpty() && metrics.height() <= height) {
            QPainter p(&m_image);
            p.setFont(font);
            const TColor rgb = colorToRGB(m_font.color);
            p.setPen(QColor(redOf(rgb), greenOf(rgb), blueOf(rgb)));
            p.drawText(m_margins.left, m_margins.top + 2 + metrics.ascent(), text);
        }
    }
    TKBase::render();
}

std::string TKEdit::getCaption() const {
    // Joins on first use, "a" and "b" giving "a; b". If the joined text is itself empty, the cache
    // still looks unfilled and the next call joins again.
    if (captionCache().empty() && !m_answers.empty()) {
        std::string joined;
        for (size_t i = 0; i < m_answers.size(); ++i)
            joined += (i ? "; " : "") + m_answers[i];
        const_cast<TKEdit*>(this)->setCaptionCache(joined);
    }
    return captionCache();
}

// ---- Copies -----------------------------------------------------------------------------------

TKBase* TKEdit::clone(TKObjectScene& target) const {
    // Declared outside the try block so that the handler can remove a half-built copy. The caller
    // then gets null.
    TKEdit* copy = nullptr;
    try {
        copy = TKBase::construct<TKEdit>(target);
        copy->assignFrom(*this);
        copy->m_answers = m_answers;
        // Makes the copy join its caption from its own answers.
        copy->setCaptionCache("");
        copy->m_font = m_font;
        copy->m_password = m_password;
        copy->m_caseSensitive = m_caseSensitive;
        copy->m_checkAsYouType = m_checkAsYouType;
        copy->m_key = m_key;
        // A placeholder name gets setStyle past its equality test, so the skin is loaded through
        // the target's folders.
        copy->m_style = kForceStyle;
        copy->setStyle(m_style);
        copy->setColor(m_color);
        copy->render();
        // Events are numbered from 1, so the loop includes kEventCount.
        for (int e = 1; e <= kEventCount; ++e)
            copyEventTo(*copy, e);
    } catch (...) {
        if (copy)
            copy->deleteFromSlide();
        return nullptr;
    }
    // The copy becomes the selection only if the source was its scene's event owner.
    if (scene().eventOwner() == this)
        target.selectObject(copy);
    return copy;
}

void TKEdit::deleteFromSlide() {
    // The events' contents go before the base class removes the object; a failed clone is cleaned
    // up the same way.
    for (int e = 1; e <= kEventCount; ++e)
        deleteEventContents(e);
    TKBase::deleteFromSlide();
}

} // namespace sc
