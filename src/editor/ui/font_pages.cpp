// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/font_pages.h"

#include "common/ui/progress_window.h"
#include "editor/font_apply_all.h"
#include "editor/text_edit_session.h"
#include "model/job_relay.h"
#include "model/object_base.h"
#include "model/project.h"
#include "model/slide.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <memory>

namespace sc {

// ---- font size page -----------------------------------------------------------------

int fontSizePosition(int size) {
    // Sizes above 72 would find no larger entry in the loop, so they get the fixed position 6,
    // which is 14 points.
    if (size > kFontSizeTable.back())
        return 6;
    for (size_t i = 0; i < kFontSizeTable.size(); ++i) {
        if (kFontSizeTable[i] == size)
            return int(i) + 1;
        // The first larger entry ends the search. Its zero-based index is also the one-based
        // position of the entry before it: 15 stops at index 6 (16) and gives position 6, which is
        // 14. A size below 8 stops at index 0 and is raised to position 1.
        if (kFontSizeTable[i] > size)
            return std::max(int(i), 1);
    }
    return 6;
}

// The slider is placed and the label filled before valueChanged is connected, so opening the page
// reports nothing. A size outside the table therefore only looks rounded: for 15 the page shows
// 14, but the callback hears of a size only once the slider moves.
TFontSizeFrame::TFontSizeFrame(int size, std::function<void(int)> sizeChosen, QWidget* parent)
    : TFrame(parent), m_sizeChosen(std::move(sizeChosen)) {
    setObjectName(QStringLiteral("FontSizeFrame"));
    auto* layout = new QHBoxLayout(this);
    m_trackBar = new QSlider(Qt::Horizontal, this);
    m_trackBar->setObjectName(QStringLiteral("TrackBar"));
    m_trackBar->setRange(1, 16);
    m_trackBar->setMinimumWidth(180);
    m_label = new QLabel(this);
    m_label->setMinimumWidth(24);
    layout->addWidget(m_trackBar);
    layout->addWidget(m_label);
    setTag(1);
    m_trackBar->setValue(fontSizePosition(size));
    m_label->setText(QString::number(kFontSizeTable[size_t(m_trackBar->value() - 1)]));
    setTag(0);
    connect(m_trackBar, &QSlider::valueChanged, this, [this](int position) {
        // Slider positions count from 1 and the table from 0, hence the subtraction; the clamp
        // keeps the index inside the 16 entries.
        const int points = kFontSizeTable[size_t(std::clamp(position, 1, 16) - 1)];
        m_label->setText(QString::number(points));
        // The label follows each move, but the callback runs only while the tag is 0, so a
        // non-zero tag allows silent changes.
        if (tag() == 0 && m_sizeChosen)
            m_sizeChosen(points);
    });
}

// ---- font selector ------------------------------------------------------------------

namespace {

// Both strings are shared by all selector pages and held in memory only, so they last until the
// program ends.
QString g_lastChosenFont;
QString g_lastSearch;

// The word "search" itself counts as no filter, whatever its case or surrounding spaces: typing "
// Search " lists every font.
bool isPlaceholder(const QString& search) {
    return search.trimmed().isEmpty() || search.trimmed().toLower() == QLatin1String("search");
}

} // namespace

QStringList filterFontNames(const QStringList& names, const QString& search) {
    if (isPlaceholder(search))
        return names;
    const QString wanted = search.trimmed();
    QStringList out;
    for (const QString& name : names)
        if (name.contains(wanted, Qt::CaseInsensitive))
            out << name;
    return out;
}

TFontSelectorFrame::TFontSelectorFrame(const QString& currentFont, const QString& previewText,
                                       QWidget* parent)
    : TFrame(parent), m_current(currentFont), m_previewText(previewText) {
    setObjectName(QStringLiteral("FontSelectorFrame"));
    setTag(1);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("edSearch"));
    m_search->setPlaceholderText(tr("search"));
    m_search->setToolTip(tr("Search"));
    // The search text must be restored before fillList() reads it. Since textChanged is connected
    // later, this does not fill the list a second time.
    m_search->setText(g_lastSearch);
    m_reset = new QPushButton(tr("x"), this);
    m_reset->setToolTip(tr("Clear"));
    m_reset->setFixedWidth(24);
    top->addWidget(m_search);
    top->addWidget(m_reset);
    layout->addLayout(top);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("PaintBox"));
    m_list->setViewMode(QListView::ListMode);
    m_list->setFlow(QListView::LeftToRight);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setGridSize(QSize(160, 20));
    m_list->setUniformItemSizes(true);
    // Without mouse tracking, itemEntered is emitted only while a button is held down, and
    // hovering would not change the preview.
    m_list->setMouseTracking(true);
    // The grid cells are 160 wide, so 480 holds three in a row; left-to-right flow with wrapping
    // fills the rows one after another.
    m_list->setFixedSize(480 + 20, 355);
    layout->addWidget(m_list);
    m_preview = new QLabel(this);
    m_preview->setFixedHeight(34);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("background:#808080; color:white"));
    layout->addWidget(m_preview);
    fillList();
    showPreview(m_current);
    setTag(0);

    connect(m_search, &QLineEdit::textChanged, this, [this] { fillList(); });
    // Clearing the box emits textChanged, which refills the list, so the button needs no handler
    // of its own.
    connect(m_reset, &QPushButton::clicked, m_search, &QLineEdit::clear);
    connect(m_list, &QListWidget::itemEntered, this,
            [this](QListWidgetItem* item) { showPreview(item->text()); });
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(item->text()); });
}

// Rebuilds the whole list from the installed families on each change of the search text. clear()
// deletes the old items, so no item pointer may be kept across a call.
void TFontSelectorFrame::fillList() {
    m_list->clear();
    const QStringList names = filterFontNames(QFontDatabase::families(), m_search->text());
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, m_list);
        // The current font is tested first, so it keeps the highlight colour when it is also the
        // last one chosen.
        if (name == m_current)
            item->setBackground(palette().highlight());
        else if (name == g_lastChosenFont)
            item->setBackground(Qt::lightGray);
    }
}

// An empty name previews the current font. The size is always 10 points, whatever the edited text
// uses.
void TFontSelectorFrame::showPreview(const QString& name) {
    QFont font(name.isEmpty() ? m_current : name);
    font.setPointSize(10);
    m_preview->setFont(font);
    const QFontMetrics metrics(font);
    // simplified() folds line breaks and runs of spaces so that the text fits one line, which is
    // then cut to the label's width. The minimum of 40 keeps the limit positive when the label is
    // very narrow.
    m_preview->setText(metrics.elidedText(m_previewText.simplified(), Qt::ElideRight,
                                          std::max(m_preview->width() - 4, 40)));
}

// An empty name leaves the font and chosen() as they were but still asks to close. All state is
// stored before the signal, so a receiver can read chosenFont() at once.
void TFontSelectorFrame::choose(const QString& name) {
    if (!name.isEmpty()) {
        m_current = name;
        m_chosen = true;
        g_lastChosenFont = name;
    }
    // A blank search is not stored, so the earlier one stays for the next opening.
    if (!isPlaceholder(m_search->text()))
        g_lastSearch = m_search->text();
    emit closeRequested();
}

// ---- apply to all -------------------------------------------------------------------

namespace {

// Starts with the defaults of Toggles and is replaced by saveToggles(); each new page takes its
// check marks from here.
TFAAFrame::Toggles g_toggles;

} // namespace

// Bits are tested separately and others are ignored: 5 gives "Bold-Underline", 8 gives "Regular".
QString fontStyleText(int styles) {
    QStringList words;
    if (styles & 1)
        words << QObject::tr("Bold");
    if (styles & 2)
        words << QObject::tr("Italic");
    if (styles & 4)
        words << QObject::tr("Underline");
    return words.isEmpty() ? QObject::tr("Regular") : words.join(QLatin1Char('-'));
}

TFAAFrame::TFAAFrame(const QString& caption, const QString& fontName, int size, int styles,
                     TColor colour, QWidget* parent)
    : TFrame(parent), m_fontName(fontName), m_size(size), m_styles(styles), m_colour(colour) {
    setObjectName(QStringLiteral("FAAFrame"));
    setTag(1);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(caption, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    // The order of both arrays must match the fields of Toggles, because toggles() reads the boxes
    // by index.
    const QString names[5] = {tr("AutoCalculate Size"), tr("Font Name"), tr("Font Size"),
                              tr("Font Style"), tr("Font Color")};
    const bool on[5] = {g_toggles.autoSize, g_toggles.fontName, g_toggles.fontSize,
                        g_toggles.fontStyle, g_toggles.fontColour};
    for (int i = 0; i < 5; ++i) {
        m_toggles[size_t(i)] = new QCheckBox(names[i], this);
        // The box is set before it is connected; otherwise updateInfo() would run while m_info and
        // later boxes are still null.
        m_toggles[size_t(i)]->setChecked(on[i]);
        layout->addWidget(m_toggles[size_t(i)]);
        // The first box, for the automatic size, affects neither the summary nor the OK button, so
        // it is not connected.
        if (i > 0)
            connect(m_toggles[size_t(i)], &QCheckBox::toggled, this, &TFAAFrame::updateInfo);
    }
    auto* infoRow = new QHBoxLayout;
    m_info = new QLabel(this);
    m_info->setWordWrap(true);
    m_swatch = new QLabel(this);
    m_swatch->setFixedSize(12, 12);
    // Red is in the lowest byte: 0xFF8040 splits into red 0x40, green 0x80 and blue 0xFF, giving
    // "#4080ff".
    const uint32_t rgb = colorToRGB(colour).value();
    m_swatch->setStyleSheet(
        QStringLiteral("background:%1")
            .arg(QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)).name()));
    infoRow->addWidget(m_info, 1);
    infoRow->addWidget(m_swatch);
    layout->addLayout(infoRow);
    auto* buttons = new QHBoxLayout;
    m_ok = new QPushButton(tr("Ok"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // Tag 2 is what confirmed() tests. It must be set before the signal, since the closing
        // code reads it; Cancel leaves the tag at 0.
        setTag(2);
        emit closeRequested();
    });
    connect(cancel, &QPushButton::clicked, this, &TFAAFrame::closeRequested);
    updateInfo();
    setTag(0);
}

TFAAFrame::Toggles TFAAFrame::toggles() const {
    return {m_toggles[0]->isChecked(), m_toggles[1]->isChecked(), m_toggles[2]->isChecked(),
            m_toggles[3]->isChecked(), m_toggles[4]->isChecked()};
}

void TFAAFrame::saveToggles() const {
    g_toggles = toggles();
}

QString TFAAFrame::info() const {
    return m_info->text();
}

// With name, size and style on, the text reads like "Arial, 12, Bold", while the colour shows only
// as the swatch. OK needs at least one of these four, as the automatic size alone gives nothing to
// apply.
void TFAAFrame::updateInfo() {
    const Toggles t = toggles();
    QStringList parts;
    if (t.fontName)
        parts << m_fontName;
    if (t.fontSize)
        parts << QString::number(m_size);
    if (t.fontStyle)
        parts << fontStyleText(m_styles);
    m_info->setText(parts.join(QStringLiteral(", ")));
    m_swatch->setVisible(t.fontColour);
    m_ok->setEnabled(t.fontName || t.fontSize || t.fontStyle || t.fontColour);
}

TKFontApplyAll fontToApply(const TKTextAttributes& a, const TFAAFrame::Toggles& t) {
    // The five flags are plain bools passed by position, so a swapped pair would compile
    // unnoticed.
    return fontToApplyFrom(a, t.autoSize, t.fontName, t.fontSize, t.fontStyle, t.fontColour);
}

void runFontApplyAll(TKBase& target, const TKFontApplyAll& font, const QString& caption) {
    auto* slide = dynamic_cast<TKSlide*>(&target.scene());
    // The project is reached through the target's scene and its owner; if either is of another
    // type, nothing is applied and no window opens.
    auto* project = slide ? dynamic_cast<TKProject*>(&slide->owner()) : nullptr;
    if (!project)
        return;
    // The lambda borrows target, font and caption by reference, so they must stay alive until the
    // job has ended.
    TProgressForm::executeJob(caption, [&](TKJobReport& report) {
        TKJobRelayScope relay(*project, report);
        report.addTask(caption.toStdString());
        report.setBar(0);
        // The callback both moves the bar and answers whether to go on; false after a cancel asks
        // for a stop.
        applyFontToAll(target, font, [&](int percent) {
            report.setBar(percent);
            return !report.cancelled();
        });
        report.setBar(100);
        return true;
    });
}

// The target is captured by reference and must outlive the button's connections, which end with
// the button.
void connectFontApplyAll(TPopupForm* button, TKBase& target, std::function<TKTextAttributes()> look,
                         std::function<void()> closed) {
    // Both handlers share this one pointer, and the QPointer turns null by itself if the page is
    // destroyed elsewhere.
    auto page = std::make_shared<QPointer<TFAAFrame>>();
    QObject::connect(
        button, &TPopupForm::formPopupActivate, button, [button, page, look](TPopupWindow* popup) {
            const TKTextAttributes a = look();
            // Packs the flags into the bits fontStyleText() reads: bold and underline give 1 + 4 =
            // 5.
            const int styles = (a.bold ? 1 : 0) | (a.italic ? 2 : 0) | (a.underline ? 4 : 0);
            *page = new TFAAFrame(button->toolTip(), QString::fromStdString(a.fontName), a.size,
                                  styles, a.colour);
            popup->hostPage(*page);
            QObject::connect(*page, &TFAAFrame::closeRequested, button,
                             &TPopupForm::popupDeactivated);
        });
    QObject::connect(
        button, &TPopupForm::formPopupDeactivate, button, [button, page, look, closed, &target] {
            // With no live page the handler ends here, without calling closed; this also makes a
            // repeated deactivation harmless.
            TFAAFrame* frame = *page;
            if (!frame)
                return;
            // look() is asked again here, so the font applied is the one at closing time, not the
            // one shown at opening.
            if (frame->confirmed())
                runFontApplyAll(target, fontToApply(look(), frame->toggles()), button->toolTip());
            frame->saveToggles();
            // Deletion is deferred because closing can start from the page's own button signal,
            // which is still being delivered.
            frame->deleteLater();
            *page = nullptr;
            if (closed)
                closed();
        });
}

} // namespace sc
