// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/ui/export_option_forms.h"

#include "common/file_utils.h"
#include "model/object_base.h"
#include "model/slide.h"
#include "publishing/page_templates.h"
#include "publishing/ui/html_form.h"
#include "publishing/video_export.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Builds the option dialogs for MP4 and Flash image output, the check-list chooser for scenes or
// object kinds, and the panel of HTML options for image export. The dialogs load the current
// values into controls in their constructors, and the static entry points run them modally and
// return true only on Ok. MP4 and Flash settings go into the project in accept(), while the
// chooser hands its result back through the caller's reference. The HTML panel has no buttons of
// its own: its edited style texts wait in memory until store() is called.
QDialogButtonBox* okCancel(QDialog* dialog, QBoxLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // accept is virtual, so this connection also reaches the accept() overrides below, which write
    // the settings before they close the dialog.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

QSpinBox* sideEdit(QWidget* parent, int value) {
    auto* edit = new QSpinBox(parent);
    // The range has to come before the value: a new QSpinBox only goes up to 99, so a value of 640
    // set first would be cut to 99.
    edit->setRange(10, 5000);
    edit->setValue(value);
    return edit;
}

} // namespace

// The order here is the row order of the kind chooser, and chosenKinds() turns a row back into its
// bit by index. Each kind's number has to stay below 32 to fit the mask.
const std::array<TKKindChoice, 15> kKindChoices{{
    {"Balloon", 1u << kKindBalloon},
    {"Note", 1u << kKindNote},
    {"Text", 1u << kKindText},
    {"Animated Text", 1u << kKindTextAnimation},
    {"Shape", 1u << kKindShape},
    {"Image", 1u << kKindImage},
    {"Cursor", 1u << kKindCursorData},
    {"Edit Zone", 1u << kKindEdit},
    {"Button", 1u << kKindButton},
    {"Click Zone", 1u << kKindClickZone},
    {"Animation", 1u << kKindAnimation},
    {"Flash Video", 1u << kKindFLV},
    {"Zoom Area", 1u << kKindZoomArea},
    {"Blur", 1u << kKindBlur},
    {"Hotkey", 1u << kKindHotkey},
}};

// Packs the set into a mask with one bit per member, so members 3 and 5 give 8 + 32 = 40. Only
// members 0 to 31 are looked at, and kindsOfMask() reverses the step.
uint32_t kindMaskOf(const TKByteSet& kinds) {
    uint32_t mask = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (kinds.test(size_t(bit)))
            mask |= 1u << bit;
    return mask;
}

TKByteSet kindsOfMask(uint32_t mask) {
    TKByteSet kinds;
    for (int bit = 0; bit < 32; ++bit)
        if (mask & (1u << bit))
            kinds.set(size_t(bit));
    return kinds;
}

// ---- MP4 options ----

TH264OptionsForm::TH264OptionsForm(TKProject& project, QWidget* parent)
    : QDialog(parent), m_project(project) {
    setWindowTitle(tr("Options"));
    const TKMp4Options& m = project.settings().mp4Options;
    // No control holds the background colour, so it is kept in this member until accept() writes
    // it; Cancel simply drops it.
    m_background = m.backgroundColor;
    m_quality = new QSlider(Qt::Horizontal, this);
    m_quality->setRange(1, 100);
    m_quality->setValue(std::clamp(m.quality, 1, 100));
    auto updateHint = [this] {
        m_quality->setToolTip(tr("x264 rate factor %1").arg(mp4QualityCrf(m_quality->value())));
    };
    // Called once by hand because the slider got its value before the signal was connected;
    // otherwise the tooltip would be missing until the first move.
    updateHint();
    connect(m_quality, &QSlider::valueChanged, this, updateHint);
    m_adjust = new QCheckBox(tr("Adjust"), this);
    m_adjust->setChecked(m.customSize);
    m_width = sideEdit(this, std::clamp(m.width, 10, 5000));
    m_height = sideEdit(this, std::clamp(m.height, 10, 5000));
    auto* movie =
        new QPushButton(tr("Movie %1 x %2").arg(project.width()).arg(project.height()), this);
    movie->setFlat(true);
    auto* aspect = new QPushButton(tr("Maintain Aspect Ratio"), this);
    auto* background = new QPushButton(tr("Background"), this);
    m_mute = new QCheckBox(tr("No Audio"), this);
    m_mute->setChecked(m.noAudio);
    auto enableSize = [this] {
        m_width->setEnabled(m_adjust->isChecked());
        m_height->setEnabled(m_adjust->isChecked());
    };
    // Sets the starting state, since the connection below reports only later changes of the check
    // box.
    enableSize();
    connect(m_adjust, &QCheckBox::toggled, this, enableSize);
    connect(movie, &QPushButton::clicked, this, [this] {
        // Checking the box also enables both size fields through its toggled signal. The fields
        // then limit the movie's size to 10 to 5000 a side.
        m_adjust->setChecked(true);
        m_width->setValue(m_project.width());
        m_height->setValue(m_project.height());
    });
    connect(aspect, &QPushButton::clicked, this, [this] {
        // Height follows from the entered width and the movie's proportions: for an 800 x 600
        // movie a width of 400 gives 400 / 1.333 = 300. The division is done in double because
        // whole numbers would turn 800 / 600 into 1. A zero side is skipped to avoid dividing by
        // zero, and a result above 5000 is cut by the field's range.
        if (m_project.width() > 0 && m_project.height() > 0)
            m_height->setValue(int(std::lround(double(m_width->value()) /
                                               (double(m_project.width()) / m_project.height()))));
    });
    connect(background, &QPushButton::clicked, this, [this] {
        const QColor c =
            QColorDialog::getColor(QColor(redOf(m_background), greenOf(m_background),
                                          blueOf(m_background)),
                                   this);
        // A cancelled colour dialog returns an invalid colour, and the earlier choice is then
        // kept.
        if (c.isValid())
            m_background = rgbColor(c.red(), c.green(), c.blue());
    });

    auto* qualityRow = new QHBoxLayout;
    qualityRow->addWidget(new QLabel(tr("low"), this));
    qualityRow->addWidget(m_quality, 1);
    qualityRow->addWidget(new QLabel(tr("high"), this));
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_adjust);
    sizeRow->addWidget(m_width);
    sizeRow->addWidget(new QLabel("x", this));
    sizeRow->addWidget(m_height);
    sizeRow->addWidget(aspect);
    auto* form = new QFormLayout;
    form->addRow(tr("Video Quality"), qualityRow);
    form->addRow(sizeRow);
    form->addRow(movie);
    form->addRow(background);
    form->addRow(m_mute);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    okCancel(this, layout);
}

// The form lives on the stack for the length of the modal loop, and its child widgets go with it.
// By the time this returns true, accept() has already written the options into the project.
bool TH264OptionsForm::execute(TKProject& project, QWidget* parent) {
    TH264OptionsForm form(project, parent);
    return form.exec() == QDialog::Accepted;
}

// The width and height are stored even when the custom size is off, so the numbers are there again
// when the dialog is next opened. The project is marked modified on each Ok, whether or not a
// value differs.
void TH264OptionsForm::accept() {
    TKMp4Options& m = m_project.settings().mp4Options;
    m.quality = m_quality->value();
    m.customSize = m_adjust->isChecked();
    m.width = m_width->value();
    m.height = m_height->value();
    m.backgroundColor = m_background;
    m.noAudio = m_mute->isChecked();
    m_project.setModified(true);
    QDialog::accept();
}

// ---- Flash image options ----

TFlashOptionsForm::TFlashOptionsForm(TKProject& project, QWidget* parent)
    : QDialog(parent), m_project(project) {
    setWindowTitle(tr("Flash Options"));
    const TKProjectSettings& s = project.settings();
    m_jpeg = new QRadioButton(tr("JPEG compression"), this);
    // Both radio buttons share this dialog as parent, which makes them exclusive: checking one
    // clears the other, so accept() needs to ask only one of them.
    m_colours = new QRadioButton(tr("256 colors reduction"), this);
    (s.imageCompression == 0 ? m_jpeg : m_colours)->setChecked(true);
    m_jpegQuality = new QSpinBox(this);
    m_jpegQuality->setRange(10, 100);
    m_jpegQuality->setValue(std::clamp<int>(s.jpegQuality, 10, 100));
    // Quality matters to JPEG only. The state is set here once, and the connection below keeps it
    // in step with the radio button.
    m_jpegQuality->setEnabled(m_jpeg->isChecked());
    connect(m_jpeg, &QRadioButton::toggled, m_jpegQuality, &QWidget::setEnabled);
    m_grayscale = new QCheckBox(tr("Grayscale"), this);
    m_grayscale->setChecked(s.grayscale);
    auto* layout = new QVBoxLayout(this);
    auto* jpegRow = new QHBoxLayout;
    jpegRow->addWidget(m_jpeg);
    jpegRow->addWidget(m_jpegQuality);
    layout->addLayout(jpegRow);
    layout->addWidget(m_colours);
    layout->addWidget(m_grayscale);
    okCancel(this, layout);
}

bool TFlashOptionsForm::execute(TKProject& project, QWidget* parent) {
    TFlashOptionsForm form(project, parent);
    return form.exec() == QDialog::Accepted;
}

void TFlashOptionsForm::accept() {
    TKProjectSettings& s = m_project.settings();
    // The constructor shows any stored mode other than 0 as 256 colors, and this is written back
    // as 2. The comparison below uses these normalised values, so a stored quality of 5, shown as
    // 10, counts as a change even if the user touched nothing.
    const uint8_t mode = m_jpeg->isChecked() ? 0 : 2;
    const auto quality = uint8_t(m_jpegQuality->value());
    const bool gray = m_grayscale->isChecked();
    // An Ok without a change skips this block, which keeps the scenes' export caches and leaves
    // the modified flag alone.
    if (mode != s.imageCompression || quality != s.jpegQuality || gray != s.grayscale) {
        s.imageCompression = mode;
        s.jpegQuality = quality;
        s.grayscale = gray;
        // The scenes' pictures are made again by the next build.
        for (int i = 0; i < m_project.slides().count(); ++i)
            m_project.slides().getItem(i)->clearExportCache();
        m_project.setModified(true);
    }
    QDialog::accept();
}

// ---- Scene and kind chooser ----

void TRangeForm::build(const QString& title) {
    setWindowTitle(title);
    m_list = new QListWidget(this);
    auto* all = new QPushButton(tr("Check All"), this);
    auto* none = new QPushButton(tr("Uncheck All"), this);
    connect(all, &QPushButton::clicked, this, [this] { checkAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { checkAll(false); });
    auto* row = new QHBoxLayout;
    row->addWidget(all);
    row->addWidget(none);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(row);
    okCancel(this, layout);
}

TRangeForm::TRangeForm(const TKProject& project, bool includeHidden,
                       const std::vector<int32_t>& sceneNumbers, QWidget* parent)
    : QDialog(parent) {
    // build() creates m_list, so it has to run before the first item is added.
    build(tr("Choose scenes"));
    for (int i = 0; i < project.slides().count(); ++i) {
        const TKSlide& scene = *project.slides().getItem(i);
        // Giving the list as parent appends the item and hands its ownership to the list.
        auto* item = new QListWidgetItem(QString::fromStdString(scene.name()), m_list);
        const bool chosen = std::find(sceneNumbers.begin(), sceneNumbers.end(),
                                      int32_t(scene.number())) != sceneNumbers.end();
        item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
        // Without ItemIsEnabled the row is greyed and the user cannot change its check mark. A
        // scene that is not included gets this state unless includeHidden is set.
        Qt::ItemFlags flags = Qt::ItemIsUserCheckable;
        if (scene.included() || includeHidden)
            flags |= Qt::ItemIsEnabled;
        item->setFlags(flags);
        // Pushed for disabled rows too, because chosenScenes() finds a scene's number by its row
        // index.
        m_numbers.push_back(scene.number());
    }
}

// Fills one row per entry of kKindChoices, in table order. m_numbers stays empty here, so the
// result has to be read with chosenKinds().
TRangeForm::TRangeForm(uint32_t kindMask, QWidget* parent) : QDialog(parent) {
    build(tr("Choose objects"));
    for (const TKKindChoice& k : kKindChoices) {
        auto* item = new QListWidgetItem(tr(k.name), m_list);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState((kindMask & k.bit) ? Qt::Checked : Qt::Unchecked);
    }
}

// sceneNumbers is both the starting selection and the result, and it is untouched on Cancel. The
// result comes in project order and without numbers that match no scene: with scenes 2, 5 and 7, a
// selection of 5, 2, 9 comes back as 2, 5.
bool TRangeForm::chooseScenes(const TKProject& project, bool includeHidden,
                              std::vector<int32_t>& sceneNumbers, QWidget* parent) {
    TRangeForm form(project, includeHidden, sceneNumbers, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    sceneNumbers = form.chosenScenes();
    return true;
}

bool TRangeForm::chooseObjectKinds(uint32_t& mask, QWidget* parent) {
    TRangeForm form(mask, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    // The mask is rebuilt from the rows alone, so a bit with no entry in kKindChoices is gone
    // after Ok.
    mask = form.chosenKinds();
    return true;
}

void TRangeForm::checkAll(bool checked) {
    // Disabled rows are passed over and keep the mark they were given at the start, for Check All
    // and Uncheck All alike.
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->flags() & Qt::ItemIsEnabled)
            m_list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Goes by the check mark alone, so a greyed row that was already chosen stays in the result.
std::vector<int32_t> TRangeForm::chosenScenes() const {
    std::vector<int32_t> numbers;
    for (int i = 0; i < m_list->count() && size_t(i) < m_numbers.size(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            numbers.push_back(m_numbers[size_t(i)]);
    return numbers;
}

// Joins the bits of the checked rows; with nothing checked the mask is 0.
uint32_t TRangeForm::chosenKinds() const {
    uint32_t mask = 0;
    for (int i = 0; i < m_list->count() && size_t(i) < kKindChoices.size(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            mask |= kKindChoices[size_t(i)].bit;
    return mask;
}

TImageHtmlOptions::TImageHtmlOptions(TKProject& project, QWidget* parent)
    : QWidget(parent), m_project(project) {
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    m_withHtml = new QCheckBox(tr("Export HTML File"), this);
    m_withHtml->setObjectName(QStringLiteral("ckImgSeqExportHTML"));
    form->addRow(m_withHtml);
    m_style = new QComboBox(this);
    m_style->setObjectName(QStringLiteral("cbImgSeqHTMLStyle"));
    m_htmlCode = new QPushButton(tr("HTML Code"), this);
    m_htmlCode->setObjectName(QStringLiteral("btImgSeqEditHTMLCode"));
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(m_style, 1);
    styleRow->addWidget(m_htmlCode);
    form->addRow(tr("Style"), styleRow);
    m_fileName = new QLineEdit(this);
    m_fileName->setObjectName(QStringLiteral("edImgSeqHTMLFileName"));
    m_fileName->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(R"([^*/:<>?\\|"]*)")), m_fileName));
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_fileName, 1);
    nameRow->addWidget(new QLabel(QStringLiteral(".html"), this));
    form->addRow(tr("File name"), nameRow);
    connect(m_withHtml, &QCheckBox::toggled, this, &TImageHtmlOptions::updateEnabled);
    connect(m_htmlCode, &QPushButton::clicked, this, &TImageHtmlOptions::editStyle);
    load();
}

// Only the label is changed: "PLAIN" becomes "Plain" and is then looked up as a translation key.
// The true name travels as the item's data, so lookups and storing do not depend on the caption.
// The empty check protects the access to the first character.
QString TImageHtmlOptions::styleCaption(const std::string& style) {
    QString caption = QString::fromStdString(style).toLower();
    if (!caption.isEmpty())
        caption[0] = caption[0].toUpper();
    return tr(caption.toUtf8().constData());
}

// With no style in the list the data is invalid and the result is an empty string, which
// editStyle() takes as nothing to edit.
std::string TImageHtmlOptions::chosenStyle() const {
    return m_style->currentData().toString().toStdString();
}

void TImageHtmlOptions::load() {
    const TKImagesOptions& o = m_project.settings().imagesOptions;
    m_withHtml->setChecked(o.withHtml);
    m_fileName->setText(QString::fromStdString(o.htmlFileName));
    m_style->clear();
    for (const std::string& name : imageStyleNames(m_project))
        m_style->addItem(styleCaption(name), QString::fromStdString(name));
    // findData gives -1 for a stored style that is not in the list; the first style is then
    // selected, and store() will save that one.
    const int stored = m_style->findData(QString::fromStdString(o.htmlTemplate));
    m_style->setCurrentIndex(stored >= 0 ? stored : 0);
    // Needed at the end even though the check box is connected: its signal, if it fired at all,
    // came before the list was filled, when a count of 0 kept the HTML Code button disabled.
    updateEnabled();
}

void TImageHtmlOptions::updateEnabled() {
    const bool on = m_withHtml->isChecked();
    m_style->setEnabled(on);
    m_fileName->setEnabled(on);
    m_htmlCode->setEnabled(on && m_style->count() > 0);
}

// Copies the controls into the project's image options, then writes the pending style texts. A
// failure in a style text does not undo the options already written; it is only passed back to the
// caller.
Status TImageHtmlOptions::store() {
    TKImagesOptions& o = m_project.settings().imagesOptions;
    o.withHtml = m_withHtml->isChecked();
    o.htmlFileName = cleanFileName(m_fileName->text().toStdString());
    // No style files: the stored name stays for a later install.
    if (m_style->count() > 0)
        o.htmlTemplate = chosenStyle();
    // Every edited style is kept that can be; the first failure is told.
    Status first;
    // setOwnImageStyle runs for each entry, while the test on first lets only one failure in: if
    // the second and third of three fail, the second one's status is returned.
    for (const auto& [style, text] : m_edited)
        if (Status kept = setOwnImageStyle(m_project, style, text); !kept && first)
            first = std::move(kept);
    if (!m_edited.empty())
        m_project.setModified(true);
    // Emptied so that a later store() does not write the same texts again.
    m_edited.clear();
    return first;
}

void TImageHtmlOptions::editStyle() {
    const std::string style = chosenStyle();
    if (style.empty())
        return;
    // An earlier edit of this style that has not been stored yet is handed to the editor;
    // otherwise it gets a null pointer along with the functions that fetch the style's text and
    // its default.
    auto edited = m_edited.find(style);
    const auto text = THTMLForm::editTemplate(
        edited != m_edited.end() ? &edited->second : nullptr,
        [this, style] { return imageStyleText(m_project, style); },
        [this, style] { return defaultImageStyleText(m_project, style); },
        [this, style](const std::string& t) { return setUserImageStyle(m_project, style, t); },
        this);
    // An empty result leaves any earlier pending edit as it was. A returned text replaces it and
    // waits under its style name, so several styles can be edited before one store().
    if (text)
        m_edited[style] = *text;
}

} // namespace sc
