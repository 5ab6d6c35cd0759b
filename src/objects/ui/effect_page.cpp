// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/effect_page.h"

#include "common/file_utils.h"
#include "common/ui/check_controls.h"
#include "common/ui/list_box.h"
#include "common/ui/tool_buttons.h"
#include "flash/swf_parser.h"
#include "model/object_event.h"

#include <QLabel>
#include <algorithm>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Lets the user pick an effect movie, one of three colours and looping, and converts the choice to
// and from a single "name%colour" string. showInPopup builds a fresh page, lists the effects found
// in the folder and selects the stored one, then calls preview once; after that each click or row
// change calls preview again. g_page holds the one live page, which freeInstance deletes. Nothing
// is saved from here: a caller reads value(), loop() and applyToAll() before the page is freed.
TEffectFrame* g_page = nullptr;

constexpr const char* kNone = "(none)";
constexpr int kRowHeight = 18;

QImage swatchGlyph(TColor colour) {
    QImage image(14, 14, QImage::Format_ARGB32);
    // qRgb sets alpha to 255, so the glyph is fully opaque.
    image.fill(qRgb(redOf(colour), greenOf(colour), blueOf(colour)));
    return image;
}

} // namespace

std::vector<std::string> effectNamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const std::string& file :
         listFolderNames(folder.string(), FolderListMode::Files, false, ".swf")) {
        const size_t percent = file.find('%');
        if (percent == std::string::npos)
            continue;
        names.push_back(file.substr(0, percent));
    }
    // std::unique drops only equal neighbours, so the sort has to come first: "ripple%Green.swf"
    // and "ripple%Red.swf" both yield "ripple", which is then listed once.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // Inserted after the sort so that "(none)" is row 0 whatever the other names are; showInPopup
    // falls back to that row.
    names.insert(names.begin(), kNone);
    return names;
}

std::string effectValue(const std::string& name, TColor colour) {
    if (name.empty() || name == kNone)
        return kNone;
    return name + "%" + colorToText(colour);
}

void parseEffectValue(const std::string& value, std::string& name, TColor& colour) {
    // Set before any return, so the caller gets a usable colour on each path.
    colour = TEffectFrame::kSwatches[0];
    const size_t percent = value.find('%');
    if (percent == std::string::npos) {
        name = kNone;
        return;
    }
    name = value.substr(0, percent);
    // showInPopup looks the name up by exact match, so "Ripple%Green" has to become "ripple" to
    // find its lower-case row. The unsigned char parameter matters because tolower is undefined
    // for negative values.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // Read into a separate variable, so a failed conversion cannot disturb the default already in
    // colour.
    TColor read;
    if (textToColor(value.substr(percent + 1), read))
        colour = read;
}

TEffectFrame::TEffectFrame(QWidget* parent) : TFrame(parent) {
    setObjectName(QStringLiteral("TEffectFrame"));
    resize(kWidth, kHeight);
    for (int i = 0; i < 3; ++i) {
        swatches[i] = new TToolBtn(this);
        swatches[i]->setGlyph(swatchGlyph(kSwatches[i]));
        swatches[i]->setGrouped(true);
        swatches[i]->setGeometry(1 + 20 * i, 2, 20, 20);
        connect(swatches[i], &TToolBtn::clicked, this, &TEffectFrame::preview);
    }
    ckLoop = new TKCheckbox(this);
    ckLoop->setCaption(tr("Loop"));
    ckLoop->setGeometry(66, 3, 60, 18);
    connect(ckLoop, &TKCheckbox::clicked, this, &TEffectFrame::preview);
    lbDuration = new QLabel(this);
    lbDuration->setObjectName(QStringLiteral("lbDuration"));
    lbDuration->setGeometry(128, 3, 50, 18);
    // Shares the top strip with the swatches and the loop box; preview shows either this label or
    // those controls.
    lbNoEffect = new QLabel(tr("No effect"), this);
    lbNoEffect->setGeometry(4, 3, 100, 18);
    lbEffects = new TListBoxEx(this);
    lbEffects->setObjectName(QStringLiteral("lbEffects"));
    // With a height of 200 the list runs from 26 to 176, which leaves room for the check box at
    // 178.
    lbEffects->setGeometry(1, 26, kWidth - 2, kHeight - 50);
    connect(lbEffects, &QListWidget::currentRowChanged, this, &TEffectFrame::preview);
    ckApplyAll = new TKCheckbox(this);
    ckApplyAll->setCaption(tr("Apply to all click zones"));
    ckApplyAll->setGeometry(4, kHeight - 22, kWidth - 8, 18);
}

TEffectFrame* TEffectFrame::showInPopup(TPopupWindow& host, const std::string& effect,
                                        const QString& applyCaption, bool loop,
                                        const fs::path& folder) {
    // The old page must go first, as the next line overwrites the only pointer to it kept here.
    freeInstance();
    g_page = new TEffectFrame();
    TEffectFrame& page = *g_page;
    // While the tag is 1 preview returns at once, so selecting a row does not load a movie before
    // the swatch and loop box are set.
    page.setTag(1);
    page.m_folder = folder;
    host.hostPage(&page);
    for (const std::string& name : effectNamesIn(folder)) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), page.lbEffects);
        item->setSizeHint(QSize(0, kRowHeight));
    }
    std::string name;
    TColor colour;
    parseEffectValue(effect, name, colour);
    const QList<QListWidgetItem*> found =
        page.lbEffects->findItems(QString::fromStdString(name), Qt::MatchExactly);
    // An effect whose file is no longer in the folder selects row 0, "(none)".
    page.lbEffects->setCurrentRow(found.isEmpty() ? 0 : page.lbEffects->row(found.first()));
    // A colour that matches none of the three swatches leaves this at 0, the first swatch.
    int swatch = 0;
    for (int i = 0; i < 3; ++i)
        if (kSwatches[i] == colour)
            swatch = i;
    page.swatches[swatch]->setDown(true);
    page.ckLoop->setChecked(loop);
    page.ckApplyAll->setCaption(applyCaption);
    page.setTag(0);
    page.preview();
    return g_page;
}

TEffectFrame* TEffectFrame::instance() {
    return g_page;
}

void TEffectFrame::freeInstance() {
    delete g_page;
    g_page = nullptr;
}

std::string TEffectFrame::value() const {
    // With no current row the value is "(none)"; with no swatch down the first colour is used.
    const QListWidgetItem* item = lbEffects->currentItem();
    TColor colour = kSwatches[0];
    for (int i = 0; i < 3; ++i)
        if (swatches[i]->down())
            colour = kSwatches[i];
    return effectValue(item ? item->text().toStdString() : kNone, colour);
}

bool TEffectFrame::loop() const {
    return ckLoop->checked();
}

bool TEffectFrame::applyToAll() const {
    return ckApplyAll->checked();
}

fs::path TEffectFrame::movieFile() const {
    const auto file = effectFilePath(value(), m_folder);
    return file ? *file : fs::path();
}

void TEffectFrame::preview() {
    if (tag() == 1)
        return;
    const bool none = value() == kNone;
    for (TToolBtn* s : swatches)
        s->setVisible(!none);
    ckLoop->setVisible(!none);
    lbDuration->setVisible(!none);
    lbNoEffect->setVisible(none);
    if (none)
        return;
    // The length of the movie: its frames at 30 per second.
    lbDuration->clear();
    // The label was cleared above, so a missing or unreadable movie shows no length instead of the
    // previous effect's. A movie of 75 frames shows "2.50 s".
    TKP_Parser parser;
    std::error_code ec;
    const fs::path file = movieFile();
    if (!file.empty() && fs::is_regular_file(file, ec) && parser.loadFromFile(file))
        lbDuration->setText(QStringLiteral("%1 s").arg(parser.frameCount() / 30.0, 0, 'f', 2));
}

} // namespace sc
