// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/ui/export_form.h"

#include "common/file_utils.h"
#include "common/ui/colour_button.h"
#include "common/ui/message_box.h"
#include "common/ui/progress_window.h"
#include "model/object_base.h"
#include "model/slide.h"
#include "platform/ftp_client.h"
#include "platform/record_store.h"
#include "platform/secret_store.h"
#include "platform/sibling_program.h"
#include "platform/video_writer.h"
#include "publishing/export_run.h"
#include "publishing/page_templates.h"
#include "publishing/transfer_remote.h"
#include "publishing/ui/export_option_forms.h"
#include "publishing/ui/html_form.h"
#include "publishing/ui/manifest_form.h"
#include "publishing/ui/size_pair_edit.h"
#include "publishing/ui/smtp_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <memory>

namespace sc {

namespace {

// A size at the project's design scale.
QSize designSize(const TKProject& project, QSize size) {
    // A zoom of zero or less counts as 1, leaving the size as it is. Halves round away from zero:
    // 333 x 250 at zoom 0.5 gives 167 x 125.
    const double scale = project.settings().zoom > 0 ? project.settings().zoom : 1.0;
    return {int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale))};
}

// The two size labels beside a size: the movie's (or the page's total) and
// the design size; a click on one takes its size.
QHBoxLayout* sizeLabels(QWidget* parent, QSize size, QSize design,
                        const std::function<void(QSize)>& take, const QString& caption) {
    // The row has no parent yet; the caller's `addLayout` or `addRow` takes ownership. The buttons
    // belong to `parent` from the start.
    auto* row = new QHBoxLayout;
    const auto label = [&](const QString& text, QSize value) {
        auto* button = new QPushButton(
            QStringLiteral("%1 %2 x %3").arg(text).arg(value.width()).arg(value.height()), parent);
        button->setFlat(true);
        // `take` and `value` are copied into the slot, since the click comes long after this
        // function's parameters are gone. With `parent` as context, the connection ends when that
        // widget does.
        QObject::connect(button, &QPushButton::clicked, parent, [take, value] { take(value); });
        row->addWidget(button);
    };
    label(caption, size);
    label(QObject::tr("Design"), design);
    row->addStretch(1);
    return row;
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// File names as typed lose the characters no file name may hold.
void filterFileName(QLineEdit* edit) {
    // The pattern must match the whole text, so a forbidden key press is simply refused, while an
    // empty name still passes. The doubled backslash is the expression's own escape for a single
    // one, as the raw string adds none. `storeSettings` passes the names through `cleanFileName`
    // as well.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(R"([^*/:<>?\\|"]*)"), edit));
}

// Port edits take 1 to 65535 (empty stands for 0, "not given").
QLineEdit* portEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // With 0 as the lower bound a typed 0 is accepted too, and it reads back exactly like an empty
    // field, because `toInt` gives 0 for empty text.
    edit->setValidator(new QIntValidator(0, 65535, edit));
    return edit;
}

// Decides whether the rows other than Flash and Standalone can show their warning. Scenes that are
// not included are passed over, so an object on such a scene raises no warning, and the search
// ends at the first match.
bool hasInteractiveObjects(const TKProject& project) {
    for (int i = 0; i < project.slides().count(); ++i) {
        const TKSlide* slide = project.slides().getItem(i);
        if (!slide->included())
            continue;
        for (int k = 0; k < slide->layers().count(); ++k) {
            const uint8_t kind = slide->layers().getItem(k)->kind();
            if (kind == kKindEdit || kind == kKindButton || kind == kKindClickZone)
                return true;
        }
    }
    return false;
}

// The last active page, for as long as the program runs.
int g_lastPage = 0;

// Stored mail methods 0 to 2 all open the desktop's mail program.
constexpr uint8_t kDesktopMail = 0;
// This number is what the project stores in `mailProgram`. The method list carries it as item
// data, not as its position: the SMTP entry sits at index 1 but holds 3.
constexpr uint8_t kSmtpMail = 3;

} // namespace

// The row number doubles as button id and as index into `m_formatButtons` and `m_notices`, and
// `selectFormat` names row 4 directly, so moving rows needs those places checked. The last value
// matters for `kVideo` rows alone, where it tells the four video formats apart; it also indexes
// the codec list below and the extension list in `selectFormat`.
const std::array<TKFormatRow, kFormatRows> kFormatTable{{
    {"Flash", "SWF", "Web", export_format::kFlash, 0},
    {"MP4 + Flash Player", "MP4", "Web, YouTube", export_format::kMp4Flash, 0},
    {"MP4 + HTML5 Player", "MP4", "Web, YouTube", export_format::kMp4Html5, 0},
    {"Audio Video Interleave", "AVI", "CD", export_format::kVideo, 0},
    {"Windows Media Video", "WMV", "CD, YouTube", export_format::kVideo, 1},
    {"MPEG4", "MP4", "CD, YouTube", export_format::kVideo, 2},
    {"Google WebM", "WEBM", "CD, YouTube", export_format::kVideo, 3},
    {"Standalone", "EXE", "CD", export_format::kStandalone, 0},
    {"Image Files", "", "Web", export_format::kImages, 0},
    {"Word Document", "DOC", "Handouts", export_format::kWord, 0},
}};

// Narrows the general answer of `exportFormatAvailable` by what this machine offers: an encoder
// for the movie formats, the projector program for Standalone. `buildFormatPage` disables the rows
// that fail here.
bool formatRowAvailable(const TKFormatRow& row) {
    if (!exportFormatAvailable(row.format))
        return false;
    switch (row.format) {
    case export_format::kMp4Flash:
    case export_format::kMp4Html5:
        return VideoWriter::hasEncoder(VideoCodec::H264);
    case export_format::kVideo: {
        // The order follows the last value of the table's video rows: 0 AVI, 1 WMV, 2 MPEG4, 3
        // WebM. A row with 3 therefore asks for the Vp8 encoder, and the mask keeps the index
        // within the four entries.
        static const VideoCodec codecs[] = {VideoCodec::Mjpeg, VideoCodec::Wmv2, VideoCodec::Mpeg4,
                                            VideoCodec::Vp8};
        return VideoWriter::hasEncoder(codecs[row.videoFormat & 3]);
    }
    case export_format::kStandalone:
        return siblingProgramExists(kProjectorProgram);
    default:
        return true;
    }
}

// Builds all pages first and loads the settings last, because `loadSettings` and the
// `selectFormat` it ends with touch widgets from every page. From then on the widgets hold the
// author's choices, and `finish` carries them back into the project.
TExportForm::TExportForm(TKProject& project, ServerProfiles& profiles, QWidget* parent)
    : QDialog(parent), m_project(project), m_profiles(profiles) {
    setWindowTitle(tr("Export Options"));
    m_pages = new QTabWidget(this);
    m_pages->addTab(buildFormatPage(), tr("Format"));
    m_optionsTab = new QWidget(this);
    // The order in which pages are added here is the page number `selectFormat` uses: 0 web, 1
    // standalone, 2 video, 3 images and Word.
    m_optionsStack = new QStackedWidget(m_optionsTab);
    m_optionsStack->addWidget(buildWebPage());
    m_optionsStack->addWidget(buildStandalonePage());
    m_optionsStack->addWidget(buildVideoPage());
    m_optionsStack->addWidget(buildImagesPage());
    (new QVBoxLayout(m_optionsTab))->addWidget(m_optionsStack);
    // The tab starts without a title; `selectFormat` names it after the chosen format, addressing
    // it as tab 1, so it must stay second.
    m_pages->addTab(m_optionsTab, QString());
    m_pages->addTab(buildDestinationPage(), tr("Destination"));

    auto* buttons = new QDialogButtonBox(this);
    auto* exportButton = buttons->addButton(tr("Export"), QDialogButtonBox::AcceptRole);
    exportButton->setObjectName("btExport");
    // `ApplyRole` makes the button box neither accept nor reject by itself. Export and Ok are both
    // wired by their own `clicked` signal to `finish`, which stores before it closes the dialog.
    auto* ok = buttons->addButton(tr("Ok"), QDialogButtonBox::ApplyRole);
    ok->setObjectName("btOK");
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    connect(exportButton, &QPushButton::clicked, this, [this] { finish(true); });
    connect(ok, &QPushButton::clicked, this, [this] { finish(false); });
    // Cancel goes past `finish`, so the values held in the widgets, in `m_smtp` and in
    // `m_editedTemplates` are dropped.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    exportButton->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(buttons);
    loadSettings();
    // A remembered page beyond the last tab falls back to the first one.
    m_pages->setCurrentIndex(g_lastPage < m_pages->count() ? g_lastPage : 0);
}

bool TExportForm::execute(TKProject& project, QWidget* parent) {
    // The order of these three matters: the profiles work on the store and the form works on the
    // profiles, and locals are destroyed in reverse, so each outlives its user.
    RecordStore store;
    ServerProfiles profiles(store, defaultSecretStore());
    TExportForm form(project, profiles, parent);
    // True means that Export was pressed. Ok stores the settings too but ends in `reject`, so it
    // gives false just like Cancel.
    return form.exec() == QDialog::Accepted;
}

QWidget* TExportForm::buildFormatPage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    auto* group = new QButtonGroup(page);
    // Both answers are taken once, when the page is built, and hold for the dialog's lifetime.
    const bool characters = m_project.hasCharacters();
    const bool interactive = hasInteractiveObjects(m_project);
    int line = 0;
    for (int i = 0; i < kFormatRows; ++i) {
        const TKFormatRow& row = kFormatTable[size_t(i)];
        auto* button = new QRadioButton(tr(row.caption), page);
        group->addButton(button, i);
        m_formatButtons[size_t(i)] = button;
        auto* extension = new QLabel(row.extension, page);
        auto* recommended = new QLabel(tr(row.recommended), page);
        recommended->setStyleSheet("color: gray");
        const bool flashLike =
            row.format == export_format::kFlash || row.format == export_format::kStandalone;
        auto* warning = new QLabel("⚠", page);
        warning->setToolTip(flashLike ? tr("Characters are not exported in Flash format.")
                                      : tr("Objects enabling Viewer interactivity are not "
                                           "supported in Video format."));
        warning->setVisible(false);
        // Flash and Standalone warn about characters, the other rows about interactive objects.
        // The mark shows only while its row is checked and the project really holds such content.
        const bool warn = flashLike ? characters : interactive;
        connect(button, &QRadioButton::toggled, warning,
                [warning, warn](bool on) { warning->setVisible(on && warn); });
        grid->addWidget(button, line, 0);
        grid->addWidget(extension, line, 1);
        grid->addWidget(recommended, line, 2);
        grid->addWidget(warning, line, 3);
        ++line;
        // A format this build cannot make is disabled, with the reason below it.
        auto* notice = new QLabel(page);
        notice->setStyleSheet("color: #c00000");
        m_notices[size_t(i)] = notice;
        if (!formatRowAvailable(row)) {
            button->setEnabled(false);
            extension->setEnabled(false);
            recommended->setEnabled(false);
            notice->setText(row.format == export_format::kStandalone
                                ? tr("The projector program is not installed. Re-install Show "
                                     "Crafter.")
                                : tr("The codec is not installed. Re-install Show Crafter."));
            grid->addWidget(notice, line++, 0, 1, 4);
        } else {
            // An unused notice is in no layout, so if left visible it would be drawn over the
            // page's top left corner.
            notice->hide();
        }
        // `clicked` comes from the user alone, not from `setChecked`, so `selectFormat` can check
        // a button without calling itself again. The table row is copied into the slot.
        connect(button, &QRadioButton::clicked, this,
                [this, row] { selectFormat(row.format, row.videoFormat); });
    }
    grid->setRowStretch(line, 1);
    return page;
}

// Serves Flash and both MP4 player formats; `selectFormat` changes just the extension label
// between them.
QWidget* TExportForm::buildWebPage() {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    m_swfName = new QLineEdit(page);
    filterFileName(m_swfName);
    m_swfExtension = new QLabel(".swf", page);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_swfName);
    nameRow->addWidget(m_swfExtension);
    form->addRow(tr("File name"), nameRow);
    m_withHtml = new QCheckBox(tr("HTML"), page);
    m_htmlName = new QLineEdit(page);
    filterFileName(m_htmlName);
    auto* htmlRow = new QHBoxLayout;
    htmlRow->addWidget(m_htmlName);
    htmlRow->addWidget(new QLabel(".html", page));
    m_htmlCode = new QPushButton(tr("HTML Code"), page);
    m_htmlCode->setObjectName(QStringLiteral("btSWFEditHTMLCode"));
    htmlRow->addWidget(m_htmlCode);
    connect(m_htmlCode, &QPushButton::clicked, this, &TExportForm::editHtmlCode);
    form->addRow(m_withHtml, htmlRow);
    // The page's size; the total is the stage with its player and menu bars.
    const QSize total(m_project.width(),
                      m_project.height() + m_project.getPlayerBarHeight() + m_project.menuHeight());
    // A widget of its own lets `updateHtml` hide all size choices at once. It also keeps the three
    // mode buttons apart from SCORM and AICC, since radio buttons exclude one another among those
    // with the same parent.
    auto* htmlOptions = new QWidget(page);
    htmlOptions->setObjectName(QStringLiteral("pHTMLOptions"));
    auto* sizeBox = new QVBoxLayout(htmlOptions);
    sizeBox->setContentsMargins(0, 0, 0, 0);
    const char* modeNames[3] = {"rbHTMLDoNotAdjust", "rbHTMLFitBrowser", "rbHTMLCustom"};
    const QString modeCaptions[3] = {tr("Do not adjust size"),
                                     tr("Automatically fit to browser window"), tr("Custom size")};
    // The loop index is the stored `sizeMode`: 0 leaves the size alone, 1 fits the browser window,
    // 2 is the custom size.
    for (int i = 0; i < 3; ++i) {
        m_htmlSizeModes[size_t(i)] = new QRadioButton(modeCaptions[i], htmlOptions);
        m_htmlSizeModes[size_t(i)]->setObjectName(QString::fromLatin1(modeNames[i]));
        sizeBox->addWidget(m_htmlSizeModes[size_t(i)]);
    }
    m_htmlSize = new TSizePairEdit(total, tr("Reset To Total Size"), htmlOptions);
    auto* custom = m_htmlSizeModes[2];
    sizeBox->addWidget(m_htmlSize);
    sizeBox->addLayout(sizeLabels(
        htmlOptions, total, designSize(m_project, total),
        [this, custom](QSize size) {
            // Taking a size from a label also means choosing the custom mode, as the size belongs
            // to that mode. Checking the button makes the size fields adjustable through the
            // connection below.
            custom->setChecked(true);
            m_htmlSize->setValue(size);
        },
        tr("Total")));
    connect(custom, &QRadioButton::toggled, m_htmlSize, &TSizePairEdit::setAdjustable);
    form->addRow(htmlOptions);
    m_htmlColor = new TColorBtn(page);
    m_htmlColor->setObjectName(QStringLiteral("clbHTMLColor"));
    m_htmlColor->setFixedSize(60, 24);
    form->addRow(tr("Fill Color"), m_htmlColor);
    m_lms = new QCheckBox(tr("Enable LMS support"), page);
    m_scorm = new QRadioButton(tr("SCORM"), page);
    m_aicc = new QRadioButton(tr("AICC"), page);
    m_lmsZip = new QCheckBox(tr("Zip Files"), page);
    m_manifest = new QPushButton(tr("Edit Manifest"), page);
    connect(m_manifest, &QPushButton::clicked, this,
            [this] { TManifestForm::execute(m_project, this); });
    auto* lmsRow = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(m_scorm), static_cast<QWidget*>(m_aicc),
                       static_cast<QWidget*>(m_lmsZip), static_cast<QWidget*>(m_manifest)})
        lmsRow->addWidget(w);
    form->addRow(m_lms, lmsRow);
    m_formatOptions = new QPushButton(tr("Options"), page);
    form->addRow(m_formatOptions);
    // The format is looked up at the click, not when the page is built, because the same button
    // serves all formats of this page. Whatever is not Flash gets the H.264 options.
    connect(m_formatOptions, &QPushButton::clicked, this, [this] {
        if (selectedFormat() == export_format::kFlash)
            TFlashOptionsForm::execute(m_project, this);
        else
            TH264OptionsForm::execute(m_project, this);
    });
    // Works in two stages, and the order counts: the HTML box enables or disables the LMS box, and
    // only then is that box asked whether its own options should show. With HTML off the LMS
    // options disappear, but the LMS tick itself is kept.
    auto updateHtml = [this, htmlOptions] {
        htmlOptions->setVisible(m_withHtml->isChecked());
        m_htmlName->setEnabled(m_withHtml->isChecked());
        m_htmlCode->setEnabled(m_withHtml->isChecked());
        m_lms->setEnabled(m_withHtml->isChecked());
        const bool lms = m_lms->isEnabled() && m_lms->isChecked();
        m_scorm->setVisible(lms);
        m_aicc->setVisible(lms);
        m_lmsZip->setVisible(lms);
        m_manifest->setVisible(lms);
    };
    connect(m_withHtml, &QCheckBox::toggled, this, updateHtml);
    connect(m_lms, &QCheckBox::toggled, this, updateHtml);
    // Queued so that it runs from the event loop, after the constructor has finished
    // `loadSettings`. It is needed because `toggled` is silent when a box already has the loaded
    // value: with HTML off in the project, nothing else would hide the options.
    QMetaObject::invokeMethod(this, updateHtml, Qt::QueuedConnection);
    return page;
}

QWidget* TExportForm::buildStandalonePage() {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    m_projectorName = new QLineEdit(page);
    filterFileName(m_projectorName);
    form->addRow(tr("File name"), m_projectorName);
    m_projectorTitle = new QLineEdit(page);
    // The same limit of 25 is applied again in `storeSettings`, after trimming; change both
    // together.
    m_projectorTitle->setMaxLength(25);
    form->addRow(tr("Title"), m_projectorTitle);
    m_projectorFullScreen = new QCheckBox(tr("Full Screen"), page);
    m_projectorAutorun = new QCheckBox(tr("Create autorun for CD"), page);
    form->addRow(m_projectorFullScreen);
    form->addRow(m_projectorAutorun);
    return page;
}

QWidget* TExportForm::buildVideoPage() {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    m_videoName = new QLineEdit(page);
    filterFileName(m_videoName);
    // A starting text only; `selectFormat` puts in the extension of the chosen video format.
    m_videoExtension = new QLabel(".wmv", page);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_videoName);
    nameRow->addWidget(m_videoExtension);
    form->addRow(tr("File name"), nameRow);
    const QSize movie(m_project.width(), m_project.height());
    m_videoAdjust = new QCheckBox(tr("Adjust"), page);
    m_videoAdjust->setObjectName(QStringLiteral("ckVideoCustomSize"));
    m_videoSize = new TSizePairEdit(movie, tr("Reset To Movie Size"), page);
    connect(m_videoAdjust, &QCheckBox::toggled, m_videoSize, &TSizePairEdit::setAdjustable);
    form->addRow(m_videoAdjust, m_videoSize);
    form->addRow(QString(), sizeLabels(
                                page, movie, designSize(m_project, movie),
                                [this](QSize size) {
                                    // As on the web page, taking a size from a label first
                                    // switches the custom size on.
                                    m_videoAdjust->setChecked(true);
                                    m_videoSize->setValue(size);
                                },
                                tr("Movie")));
    m_videoBackground = new TColorBtn(page);
    m_videoBackground->setObjectName(QStringLiteral("clbVideoBackground"));
    m_videoBackground->setFixedSize(60, 24);
    form->addRow(tr("Background"), m_videoBackground);
    m_videoMute = new QCheckBox(tr("No Audio"), page);
    form->addRow(m_videoMute);
    // The compressor fields sit in one widget so that `selectFormat` can show them for AVI and
    // hide them for the other video formats.
    m_aviOptions = new QWidget(page);
    auto* avi = new QFormLayout(m_aviOptions);
    avi->setContentsMargins(0, 0, 0, 0);
    m_aviCompress = new QCheckBox(tr("Use video and audio compressor"), m_aviOptions);
    m_aviCompress->setObjectName(QStringLiteral("ckAVICompress"));
    m_aviVideoCompressor = new QComboBox(m_aviOptions);
    m_aviAudioCompressor = new QComboBox(m_aviOptions);
    // Offers just the compressors this build can encode with, so the list may stay empty;
    // `storeSettings` allows for that. The names are not translated, because the chosen text
    // itself is stored in the project and looked up again when loading.
    for (const auto& [name, codec] : std::initializer_list<std::pair<const char*, VideoCodec>>{
             {"MJPEG Compressor", VideoCodec::Mjpeg},
             {"MPEG-4 Video", VideoCodec::Mpeg4},
             {"H.264 Video", VideoCodec::H264}})
        if (VideoWriter::hasEncoder(codec))
            m_aviVideoCompressor->addItem(QString::fromLatin1(name));
    // PCM is added without a check, so unlike the video list this one always has an entry.
    m_aviAudioCompressor->addItem(QStringLiteral("PCM"));
    if (VideoWriter::hasEncoder(AudioCodec::Mp3))
        m_aviAudioCompressor->addItem(QStringLiteral("MPEG Layer-3"));
    avi->addRow(m_aviCompress);
    avi->addRow(tr("Video"), m_aviVideoCompressor);
    avi->addRow(tr("Audio"), m_aviAudioCompressor);
    connect(m_aviCompress, &QCheckBox::toggled, m_aviVideoCompressor, &QWidget::setEnabled);
    connect(m_aviCompress, &QCheckBox::toggled, m_aviAudioCompressor, &QWidget::setEnabled);
    form->addRow(m_aviOptions);
    return page;
}

// One page for two formats: the range choices on top are shared, and the inner stack below shows
// either the picture options or the Word options.
QWidget* TExportForm::buildImagesPage() {
    m_imagesStack = new QStackedWidget(this);
    auto* images = new QWidget(m_imagesStack);
    auto* imageForm = new QFormLayout(images);
    m_imageNaming = new QComboBox(images);
    m_imageNaming->setObjectName(QStringLiteral("cbImgSeqFilenameMethod"));
    // The position in the list is stored as `fileNameMethod`, so the order is part of the
    // project's data.
    m_imageNaming->addItems({tr("Automatic File Name"), tr("Use Frame Name as File Name")});
    imageForm->addRow(tr("File names"), m_imageNaming);
    m_imagePrefix = new QLineEdit(images);
    filterFileName(m_imagePrefix);
    imageForm->addRow(tr("Prefix"), m_imagePrefix);
    // Frame names need no prefix.
    connect(m_imageNaming, &QComboBox::currentIndexChanged, m_imagePrefix,
            [this](int method) { m_imagePrefix->setEnabled(method == 0); });
    m_imageFormat = new QComboBox(images);
    // Stored by position as `pictureFormat`, from 0 for BMP to 3 for PNG; a new format has to go
    // at the end to keep existing projects right.
    m_imageFormat->addItems({"BMP", "JPG", "GIF", "PNG"});
    imageForm->addRow(tr("Format"), m_imageFormat);
    m_imageSize = new TSizePairEdit(QSize(m_project.width(), m_project.height()),
                                    tr("Reset To Movie Size"), images);
    // There is no box for a custom size here, so the fields are open from the start.
    m_imageSize->setAdjustable(true);
    imageForm->addRow(tr("Size"), m_imageSize);
    m_imageHtml = new TImageHtmlOptions(m_project, images);
    imageForm->addRow(m_imageHtml);
    auto* doc = new QWidget(m_imagesStack);
    auto* docForm = new QFormLayout(doc);
    m_docName = new QLineEdit(doc);
    filterFileName(m_docName);
    docForm->addRow(tr("File name"), m_docName);
    m_docColumns = new QComboBox(doc);
    m_docRows = new QComboBox(doc);
    // The captions run from 1 while the positions run from 0; loading subtracts one and storing
    // adds it back.
    m_docColumns->addItems({"1", "2", "3"});
    m_docRows->addItems({"1", "2", "3"});
    auto* perPage = new QHBoxLayout;
    perPage->addWidget(m_docColumns);
    perPage->addWidget(new QLabel("x", doc));
    perPage->addWidget(m_docRows);
    docForm->addRow(tr("Frames per page"), perPage);
    m_docFrameName = new QCheckBox(tr("Frame name"), doc);
    m_docCaptions = new QCheckBox(tr("Captions"), doc);
    m_docSceneNotes = new QCheckBox(tr("Scene notes"), doc);
    m_docBlankLines = new QCheckBox(tr("Blank lines for notes"), doc);
    for (QCheckBox* element : {m_docFrameName, m_docCaptions, m_docSceneNotes, m_docBlankLines})
        docForm->addRow(element);
    m_imagesStack->addWidget(images);
    m_imagesStack->addWidget(doc);
    auto* page = new QWidget(this);
    auto* rangeForm = new QFormLayout;
    m_sceneRange = new QComboBox(page);
    // In this list and in the object list, the last entry must stay the one that opens a chooser,
    // since the slot below recognises it by position: 2 for scenes, 3 for objects.
    m_sceneRange->addItems({tr("All"), tr("Selected"), tr("Choose scenes...")});
    m_includeHidden = new QCheckBox(tr("Include hidden scenes"), page);
    m_objectRange = new QComboBox(page);
    m_objectRange->addItems({tr("All"), tr("Cursors"), tr("None"), tr("Choose objects ...")});
    rangeForm->addRow(tr("Scenes"), m_sceneRange);
    rangeForm->addRow(m_includeHidden);
    rangeForm->addRow(tr("Objects"), m_objectRange);
    for (QComboBox* combo : {m_sceneRange, m_objectRange}) {
        auto previous = std::make_shared<int>(0);
        // `activated` answers to the user alone, so loading a project whose range is the last
        // entry opens no chooser. It also comes when the current entry is picked again, which lets
        // the author reopen the chooser to change a choice.
        connect(combo, &QComboBox::activated, this, [this, combo, previous](int index) {
            if (index == combo->count() - 1)
                chooseRange(combo, *previous);
            *previous = combo->currentIndex();
        });
    }
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(rangeForm);
    layout->addWidget(m_imagesStack);
    return page;
}

// Ticking and selecting are separate here: the tick decides whether a destination is used, the
// selected row decides which sheet is seen.
QWidget* TExportForm::buildDestinationPage() {
    auto* page = new QWidget(this);
    m_destinations = new QListWidget(page);
    // The position in this list is also the sheet's index and the bit in `transfer`: 0 disk, 1
    // FTP, 2 e-mail. The three orders must be kept alike.
    for (const QString& name : {tr("Disk"), tr("FTP Server"), tr("E-Mail")}) {
        auto* item = new QListWidgetItem(name, m_destinations);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    m_destinations->setMaximumWidth(130);
    m_destinationSheets = new QStackedWidget(page);

    // Disk.
    auto* disk = new QWidget(m_destinationSheets);
    auto* diskLayout = new QVBoxLayout(disk);
    m_exportInFolder = new QCheckBox(tr("Export in folder"), disk);
    m_summary = new QCheckBox(tr("Show summary upon export"), disk);
    auto* browse = new QPushButton(tr("Browse"), disk);
    auto* desktop = new QPushButton(tr("Desktop"), disk);
    // A rich text view, because `updateLocation` colours the part of the path that the export
    // adds.
    m_locationView = new QTextEdit(disk);
    m_locationView->setReadOnly(true);
    auto* diskButtons = new QHBoxLayout;
    diskButtons->addWidget(browse);
    diskButtons->addWidget(desktop);
    diskButtons->addStretch();
    diskLayout->addWidget(m_exportInFolder);
    diskLayout->addWidget(m_summary);
    diskLayout->addLayout(diskButtons);
    diskLayout->addWidget(new QLabel(tr("Location"), disk));
    diskLayout->addWidget(m_locationView);
    connect(m_exportInFolder, &QCheckBox::toggled, this, &TExportForm::updateLocation);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString dir =
            QFileDialog::getExistingDirectory(this, tr("Choose location"), qs(m_location));
        // An empty answer means the folder dialog was cancelled, and the location stays.
        if (!dir.isEmpty()) {
            // The location is kept with a slash at its end: picking /data/out gives /data/out/.
            m_location = dir.toStdString() + "/";
            updateLocation();
        }
    });
    connect(desktop, &QPushButton::clicked, this, [this] {
        m_location =
            QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString() + "/";
        updateLocation();
    });

    // FTP.
    auto* web = new QWidget(m_destinationSheets);
    auto* webForm = new QFormLayout(web);
    m_ftpServer = new QComboBox(web);
    m_ftpServer->setEditable(true);
    m_ftpServer->lineEdit()->setMaxLength(255);
    auto* erase = new QPushButton(tr("Erase"), web);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(m_ftpServer, 1);
    serverRow->addWidget(erase);
    webForm->addRow(tr("Server"), serverRow);
    m_ftpPort = portEdit(web);
    webForm->addRow(tr("Port"), m_ftpPort);
    m_ftpPath = new QLineEdit(web);
    // Unlike the file name filter this one lets slashes through, as a path on the server may name
    // several folders.
    m_ftpPath->setValidator(
        new QRegularExpressionValidator(QRegularExpression(R"([^*:<>?|"]*)"), m_ftpPath));
    webForm->addRow(tr("Path"), m_ftpPath);
    m_ftpUser = new QLineEdit(web);
    webForm->addRow(tr("Username"), m_ftpUser);
    m_ftpPassword = new QLineEdit(web);
    m_ftpPassword->setEchoMode(QLineEdit::Password);
    webForm->addRow(tr("Password"), m_ftpPassword);
    m_ftpProxy = new QLineEdit(web);
    m_ftpProxyPort = portEdit(web);
    auto* proxyRow = new QHBoxLayout;
    proxyRow->addWidget(m_ftpProxy, 1);
    proxyRow->addWidget(new QLabel(tr("Port"), web));
    proxyRow->addWidget(m_ftpProxyPort);
    webForm->addRow(tr("Proxy"), proxyRow);
    m_ftpPrefix = new QLineEdit(web);
    webForm->addRow(tr("URL Prefix"), m_ftpPrefix);
    for (QLineEdit* e : {m_ftpPath, m_ftpUser, m_ftpPassword, m_ftpProxy, m_ftpPrefix})
        e->setMaxLength(50);
    m_ftpPassive = new QCheckBox(tr("Passive mode (for firewalls)"), web);
    webForm->addRow(m_ftpPassive);
    m_ftpPlainLogin = new QCheckBox(tr("Send the password without encryption when the server "
                                       "offers none"),
                                    web);
    auto* plainWarning = new QLabel(tr("Warning: anyone on the network can then read the user "
                                       "name, the password and the files."),
                                    web);
    plainWarning->setStyleSheet("color: #c00000");
    plainWarning->setWordWrap(true);
    plainWarning->hide();
    // The warning follows the tick however it comes about, so a choice remembered for a loaded
    // server shows it as well.
    connect(m_ftpPlainLogin, &QCheckBox::toggled, plainWarning, &QWidget::setVisible);
    webForm->addRow(m_ftpPlainLogin);
    webForm->addRow(plainWarning);
    auto* test = new QPushButton(tr("Test"), web);
    test->setObjectName("lbTestFTP");
    test->setFlat(true);
    webForm->addRow(test);
    m_ftpClipboard = new QCheckBox(tr("Copy URL to clipboard"), web);
    m_ftpOpen = new QCheckBox(tr("Open in the default browser"), web);
    auto* after = new QGroupBox(tr("After upload"), web);
    auto* afterLayout = new QVBoxLayout(after);
    afterLayout->addWidget(m_ftpClipboard);
    afterLayout->addWidget(m_ftpOpen);
    webForm->addRow(after);
    // `textActivated` comes from a pick in the list and not from `setCurrentText`, so `fillFtp`
    // can set the server without loading the profile a second time.
    connect(m_ftpServer, &QComboBox::textActivated, this, &TExportForm::loadFtpProfile);
    // `textEdited` reports typing only. With `textChanged`, filling in a stored record would
    // already run the guess and could replace the prefix that came with it.
    connect(m_ftpServer->lineEdit(), &QLineEdit::textEdited, this, &TExportForm::updateUrlPrefix);
    connect(m_ftpPath, &QLineEdit::textEdited, this, &TExportForm::updateUrlPrefix);
    connect(erase, &QPushButton::clicked, this, &TExportForm::eraseFtpProfile);
    connect(test, &QPushButton::clicked, this, &TExportForm::testFtpConnection);

    // E-mail.
    auto* mail = new QWidget(m_destinationSheets);
    auto* mailForm = new QFormLayout(mail);
    m_recipient = new QComboBox(mail);
    m_recipient->setEditable(true);
    mailForm->addRow(tr("Recipient"), m_recipient);
    m_subject = new QLineEdit(mail);
    m_subject->setMaxLength(50);
    mailForm->addRow(tr("Subject"), m_subject);
    m_body = new QPlainTextEdit(mail);
    mailForm->addRow(tr("Body"), m_body);
    m_mailMethod = new QComboBox(mail);
    // The stored number travels as item data, since the numbers 0 and 3 do not match the positions
    // 0 and 1.
    m_mailMethod->addItem(tr("Desktop mail program"), int(kDesktopMail));
    m_mailMethod->addItem(tr("SMTP Server"), int(kSmtpMail));
    m_smtpButton = new QPushButton(tr("Edit SMTP Settings"), mail);
    auto* methodRow = new QHBoxLayout;
    methodRow->addWidget(m_mailMethod, 1);
    methodRow->addWidget(m_smtpButton);
    mailForm->addRow(tr("Use"), methodRow);
    m_mailZip = new QCheckBox(tr("Zip Files"), mail);
    mailForm->addRow(m_mailZip);
    connect(m_mailMethod, &QComboBox::currentIndexChanged, this,
            [this] { m_smtpButton->setEnabled(m_mailMethod->currentData().toInt() == kSmtpMail); });
    // The SMTP form is given the dialog's own `m_smtp`, not the project's settings;
    // `storeSettings` copies it over when the dialog ends with Export or Ok.
    connect(m_smtpButton, &QPushButton::clicked, this,
            [this] { TSMTPForm::execute(m_smtp, this); });

    m_destinationSheets->addWidget(disk);
    m_destinationSheets->addWidget(web);
    m_destinationSheets->addWidget(mail);
    connect(m_destinations, &QListWidget::currentRowChanged, this,
            &TExportForm::showDestinationSheet);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(m_destinations);
    layout->addWidget(m_destinationSheets, 1);
    return page;
}

void TExportForm::showDestinationSheet(int row) {
    // The list reports row -1 when it has no current item; the sheet on view then stays.
    if (row >= 0)
        m_destinationSheets->setCurrentIndex(row);
}

// Copies the project's settings into the widgets and is undone field by field by `storeSettings`,
// so a new setting belongs in both. States that depend on a box are also set directly here,
// because `toggled` does not come when the box already had that value.
void TExportForm::loadSettings() {
    const TKProjectSettings& s = m_project.settings();
    m_swfName->setText(qs(s.swfInfo.fileName));
    m_withHtml->setChecked(s.swfInfo.withHtml);
    m_htmlName->setText(qs(s.swfInfo.html.fileName));
    // A stored mode above 2 is taken as custom, which keeps the index within the three buttons.
    m_htmlSizeModes[std::min<size_t>(s.swfInfo.html.sizeMode, 2)]->setChecked(true);
    m_htmlSize->setValue({s.swfInfo.html.width, s.swfInfo.html.height});
    m_htmlSize->setAdjustable(s.swfInfo.html.sizeMode == 2);
    m_htmlColor->setSelectedColor(s.swfInfo.html.pageColor);
    m_lms->setChecked(s.lmsData.enabled);
    (s.lmsData.scorm ? m_scorm : m_aicc)->setChecked(true);
    m_lmsZip->setChecked(s.lmsData.zip);
    m_projectorName->setText(qs(s.projectorOptions.fileName));
    m_projectorTitle->setText(qs(s.projectorOptions.titleBar));
    m_projectorFullScreen->setChecked(s.projectorOptions.fullScreen);
    m_projectorAutorun->setChecked(s.projectorOptions.autorun);
    // Autorun can be chosen only while `system` is 0; otherwise the box keeps its tick but is
    // greyed out.
    m_projectorAutorun->setEnabled(s.projectorOptions.system == 0);
    m_videoName->setText(qs(s.videoOptions.fileName));
    m_videoMute->setChecked(s.videoOptions.noAudio);
    m_videoSize->setValue({s.videoOptions.width, s.videoOptions.height});
    m_videoAdjust->setChecked(s.videoOptions.customSize);
    m_videoSize->setAdjustable(s.videoOptions.customSize);
    m_videoBackground->setSelectedColor(s.videoOptions.backgroundColor);
    // A compressor this build does not have falls back to the first.
    for (auto [combo, name] : {std::pair{m_aviVideoCompressor, &s.videoOptions.videoCompressor},
                               std::pair{m_aviAudioCompressor, &s.videoOptions.audioCompressor}})
        combo->setCurrentIndex(std::max(0, combo->findText(qs(*name))));
    m_aviCompress->setChecked(s.videoOptions.useCompressors);
    m_aviVideoCompressor->setEnabled(s.videoOptions.useCompressors);
    m_aviAudioCompressor->setEnabled(s.videoOptions.useCompressors);
    // Any stored method other than 1 is shown as the automatic name.
    m_imageNaming->setCurrentIndex(s.imagesOptions.fileNameMethod == 1 ? 1 : 0);
    // Set directly because the list already stands at 0: loading 0 again changes nothing and gives
    // no signal.
    m_imagePrefix->setEnabled(m_imageNaming->currentIndex() == 0);
    m_imagePrefix->setText(qs(s.imagesOptions.fileNamePrefix));
    m_imageSize->setValue({s.imagesOptions.width, s.imagesOptions.height});
    // A stored range past the end of the list is shown as its last entry.
    m_sceneRange->setCurrentIndex(std::min<int>(s.imagesOptions.sceneRange, 2));
    m_includeHidden->setChecked(s.imagesOptions.includeHidden);
    m_objectRange->setCurrentIndex(std::min<int>(s.imagesOptions.objectRange, 3));
    // The chosen scenes and kinds are held in members while the dialog is open, as no widget on
    // the page shows them. The kinds are turned into a mask here and back into a list by
    // `kindsOfMask`.
    m_chosenScenes = s.imagesOptions.sceneNumbers;
    m_chosenKinds = kindMaskOf(s.imagesOptions.customKinds);
    m_imageFormat->setCurrentIndex(std::min<int>(s.imagesOptions.pictureFormat, 3));
    m_imageHtml->load();
    m_docName->setText(qs(s.docOptions.fileName));
    // Counts are brought into 1 to 3 before they become positions: a stored 0 shows as 1 at index
    // 0, a stored 5 as 3 at index 2.
    m_docColumns->setCurrentIndex(std::clamp(s.docOptions.columns, 1, 3) - 1);
    m_docRows->setCurrentIndex(std::clamp(s.docOptions.rows, 1, 3) - 1);
    m_docFrameName->setChecked(s.docOptions.frameName);
    m_docCaptions->setChecked(s.docOptions.captions);
    m_docSceneNotes->setChecked(s.docOptions.sceneNotes);
    m_docBlankLines->setChecked(s.docOptions.blankLines);

    // Destinations: the sheet of the lowest chosen one, Disk when none is.
    int first = -1;
    for (int i = 0; i < 3; ++i) {
        const bool on = s.transfer.test(i);
        m_destinations->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        if (on && first < 0)
            first = i;
    }
    m_destinations->setCurrentRow(first < 0 ? 0 : first);
    // Called directly as well, so the right sheet is up even if the row was already current and no
    // signal came.
    showDestinationSheet(first < 0 ? 0 : first);
    // The location comes before the folder box, whose `toggled` signal redraws the location at
    // once.
    m_location = s.outputFolder;
    m_exportInFolder->setChecked(s.exportInFolder);
    m_summary->setChecked(s.showSummary);
    // The list is filled before `fillFtp` sets the text, because the first item added to an empty
    // list becomes the current one and would otherwise replace the project's server.
    for (const std::string& server : m_profiles.ftpServers())
        m_ftpServer->addItem(qs(server));
    fillFtp(s.ftp);
    m_ftpClipboard->setChecked(s.ftpCopyUrl);
    m_ftpOpen->setChecked(s.ftpOpenBrowser);
    // The prefix goes on following server and path only if it is empty or exactly what the guess
    // gives for them. A stored prefix that differs was chosen on purpose and must survive later
    // typing in those fields.
    m_prefixFollowsServer =
        s.ftp.urlPrefix.empty() || s.ftp.urlPrefix == guessUrlPrefix(s.ftp.server, s.ftp.path);
    // Empty places among the recent recipients are left out. As with the servers, the project's
    // own recipient is set after the list is filled.
    for (const std::string& r : m_profiles.recentRecipients())
        if (!r.empty())
            m_recipient->addItem(qs(r));
    m_recipient->setCurrentText(qs(s.emailInfo.recipient));
    m_subject->setText(qs(s.emailInfo.subject));
    m_body->setPlainText(qs(s.emailInfo.body));
    // Stored methods 0, 1 and 2 all show as the desktop mail program at index 0, and 3 as SMTP at
    // index 1.
    m_mailMethod->setCurrentIndex(s.emailInfo.mailProgram == kSmtpMail ? 1 : 0);
    m_smtpButton->setEnabled(s.emailInfo.mailProgram == kSmtpMail);
    m_smtp = s.emailInfo.smtp;
    m_mailZip->setChecked(s.emailZip);
    // Comes last because it ends in `updateLocation`, which needs the location and the folder box
    // loaded above.
    selectFormat(s.exportFormat, s.videoOptions.format);
}

// Shows a record in the FTP fields; `ftpRecord` reads it back. A port of 0 is shown as an empty
// field.
void TExportForm::fillFtp(const TKFtpInfo& ftp) {
    m_ftpServer->setCurrentText(qs(ftp.server));
    m_ftpPort->setText(ftp.port == 0 ? QString() : QString::number(ftp.port));
    m_ftpPath->setText(qs(ftp.path));
    m_ftpPassive->setChecked(ftp.passive);
    m_ftpUser->setText(qs(ftp.userName));
    m_ftpPassword->setText(qs(ftp.password));
    m_ftpProxy->setText(qs(ftp.proxyServer));
    m_ftpProxyPort->setText(ftp.proxyPort == 0 ? QString() : QString::number(ftp.proxyPort));
    m_ftpPrefix->setText(qs(ftp.urlPrefix));
    // This choice is looked up by server name in the record store, because the FTP record does not
    // carry it. Every call therefore replaces the tick by what is kept for the record's server.
    m_ftpPlainLogin->setChecked(plainLoginAllowed(RecordStore(), ProfileKind::Ftp, ftp.server));
}

TKFtpInfo TExportForm::ftpRecord() const {
    TKFtpInfo ftp;
    ftp.server = m_ftpServer->currentText().toStdString();
    // An empty port becomes 0, which `ftpRecordErrors` reports for the server and which means "no
    // proxy port" for the proxy.
    ftp.port = m_ftpPort->text().toInt();
    ftp.path = text(m_ftpPath);
    ftp.passive = m_ftpPassive->isChecked();
    ftp.userName = text(m_ftpUser);
    ftp.password = text(m_ftpPassword);
    ftp.proxyServer = text(m_ftpProxy);
    ftp.proxyPort = m_ftpProxyPort->text().toInt();
    ftp.urlPrefix = text(m_ftpPrefix);
    return ftp;
}

// The record starts from the fields as they stand, and they are refilled only if the profile was
// found. A server without a profile leaves everything typed so far in place.
void TExportForm::loadFtpProfile(const QString& server) {
    TKFtpInfo ftp = ftpRecord();
    if (m_profiles.loadFtp(server.toStdString(), ftp))
        fillFtp(ftp);
}

void TExportForm::eraseFtpProfile() {
    const std::string server = m_ftpServer->currentText().trimmed().toStdString();
    // With no server named there is no profile to remove, but the fields below are still reset.
    if (!server.empty()) {
        m_profiles.eraseFtp(m_ftpServer->currentText().toStdString());
        RecordStore store;
        // The choice to send the password in clear is kept apart from the profile, so erasing the
        // profile would not take it back; it has to be withdrawn separately.
        setPlainLoginAllowed(store, ProfileKind::Ftp, server, false);
        m_ftpServer->clear();
        // Refilling makes the first remaining server the current text, which is why the server is
        // emptied again after the loop.
        for (const std::string& s : m_profiles.ftpServers())
            m_ftpServer->addItem(qs(s));
    }
    TKFtpInfo defaults;
    defaults.passive = false;
    fillFtp(defaults);
    m_ftpServer->setCurrentText(QString());
    // With the prefix cleared, the next server typed starts a new guess.
    m_prefixFollowsServer = true;
}

// Opens the chooser that belongs to the list: scenes, with hidden ones offered as the box says at
// this moment, or object kinds. Setting the index from code gives no `activated` signal, so this
// cannot call itself again.
void TExportForm::chooseRange(QComboBox* combo, int previous) {
    const bool chosen = combo == m_sceneRange
                            ? TRangeForm::chooseScenes(m_project, m_includeHidden->isChecked(),
                                                       m_chosenScenes, this)
                            : TRangeForm::chooseObjectKinds(m_chosenKinds, this);
    // A cancelled choice goes back to what the list showed before.
    if (!chosen)
        combo->setCurrentIndex(previous);
}

// Runs after typing in the server or path field. The flag comes from `loadSettings` and is set
// again by `eraseFtpProfile`; while it is false, the prefix is left alone.
void TExportForm::updateUrlPrefix() {
    if (m_prefixFollowsServer)
        m_ftpPrefix->setText(
            qs(guessUrlPrefix(m_ftpServer->currentText().toStdString(), text(m_ftpPath))));
}

void TExportForm::testFtpConnection() {
    // The test uses what the fields say now, stored or not, and the plain login box is read
    // directly for the same reason.
    const TKFtpInfo ftp = ftpRecord();
    TransferSecurity security;
    security.allowPlainLogin = m_ftpPlainLogin->isChecked();
    // The record's errors are worked out before the call and handed over with the step that
    // connects. The step refers to locals of this method, so the test has to be over before the
    // method returns.
    runConnectionTest(tr("Test FTP Connection"), ftpRecordErrors(ftp),
                      [&](const Cancelled& cancelled) {
                          FtpClient client(ftpConnectionOf(ftp, security));
                          return client.open(cancelled);
                      });
}

// Brings everything that depends on the format into line: the checked row, the options page, the
// extension, the tab's title and the location. It is called for a click on a row and once at the
// end of `loadSettings`.
void TExportForm::selectFormat(uint8_t format, uint8_t videoFormat) {
    // A video format needs both numbers to match, while for the others the format alone decides.
    // `kVideo` with 2 finds row 5, MPEG4; with a video format not in the table it falls back to
    // row 4, Windows Media Video.
    int row = -1;
    for (int i = 0; i < kFormatRows; ++i)
        if (kFormatTable[size_t(i)].format == format &&
            (format != export_format::kVideo || kFormatTable[size_t(i)].videoFormat == videoFormat))
            row = i;
    if (row < 0 && format == export_format::kVideo)
        row = 4;
    // A stored format this build cannot make still shows as chosen.
    if (row >= 0)
        m_formatButtons[size_t(row)]->setChecked(true);
    int page = 0;
    switch (format) {
    case export_format::kFlash:
        m_swfExtension->setText(".swf");
        break;
    case export_format::kMp4Flash:
    case export_format::kMp4Html5:
        m_swfExtension->setText(".mp4");
        break;
    case export_format::kStandalone:
        page = 1;
        break;
    case export_format::kVideo: {
        page = 2;
        // In the same order as the table's video rows and the codec list in `formatRowAvailable`;
        // the mask keeps the index within the four entries.
        static const char* const extensions[] = {".avi", ".wmv", ".mp4", ".webm"};
        m_videoExtension->setText(extensions[videoFormat & 3]);
        // The choice of compressors applies to AVI, which is 0.
        m_aviOptions->setVisible((videoFormat & 3) == 0);
        break;
    }
    case export_format::kImages:
        page = 3;
        m_imagesStack->setCurrentIndex(0);
        break;
    case export_format::kWord:
        page = 3;
        m_imagesStack->setCurrentIndex(1);
        break;
    default:
        break;
    }
    m_optionsStack->setCurrentIndex(page);
    // One title for each options page, by its number. In a tab's text a double ampersand shows as
    // a single one, while a lone one would mark a shortcut key.
    static const char* const captions[] = {"Video For Web", "Standalone", "Video",
                                           "Image Files&&Word Document"};
    // The web page keeps its general title because three formats share it; the other pages take
    // the caption of the checked row, such as "Google WebM".
    m_pages->setTabText(1, row >= 0 && page != 0 ? m_formatButtons[size_t(row)]->text()
                                                 : tr(captions[page]));
    // The folder name is worked out from the format among other things, so the shown location may
    // change with it.
    updateLocation();
}

// The buttons are the truth while the dialog is open. The project's format is the answer while
// none is checked yet, as when `loadSettings` triggers `updateLocation` before it reaches
// `selectFormat`.
uint8_t TExportForm::selectedFormat() const {
    for (int i = 0; i < kFormatRows; ++i)
        if (m_formatButtons[size_t(i)]->isChecked())
            return kFormatTable[size_t(i)].format;
    return m_project.settings().exportFormat;
}

uint8_t TExportForm::selectedVideoFormat() const {
    for (int i = 0; i < kFormatRows; ++i)
        if (m_formatButtons[size_t(i)]->isChecked() &&
            kFormatTable[size_t(i)].format == export_format::kVideo)
            return kFormatTable[size_t(i)].videoFormat;
    // With no video row checked the answer is 1, the number of the Windows Media Video row.
    return 1;
}

int TExportForm::optionsPage() const {
    return m_optionsStack->currentIndex();
}

QString TExportForm::locationText() const {
    return m_locationView->toPlainText();
}

// Shows the chosen location, followed in red by whatever the export folder adds. If the location
// is /out/ and the full folder comes back as /out/Demo/, then "Demo/" is red.
void TExportForm::updateLocation() {
    m_locationView->clear();
    const QString base = qs(m_location);
    // The path goes into the view as HTML, so it must be escaped first; an ampersand or angle
    // bracket in a folder name would otherwise be read as markup.
    QString html = base.toHtmlEscaped();
    if (m_exportInFolder->isChecked()) {
        const QString full = qs(buildExportFolder(m_location, m_project.fileName(),
                                                  m_project.name(), selectedFormat()));
        // The red part can be cut off by length only if the full folder really begins with the
        // location and is longer. In any other case the location stands alone.
        if (full.startsWith(base) && full.size() > base.size())
            html += "<span style=\"color:#ff0000\">" + full.mid(base.size()).toHtmlEscaped() +
                    "</span>";
    }
    m_locationView->setHtml(html);
    // Brings the end of a long path into view, where the added folder is.
    m_locationView->moveCursor(QTextCursor::End);
}

void TExportForm::editHtmlCode() {
    // The LMS choices of the dialog pick the template, as the export will.
    TKProjectSettings& s = m_project.settings();
    // `pageTemplateKind` looks at the project and not at the dialog, so the dialog's LMS choices
    // are put into the settings just for that call. The old values return before the editor opens,
    // so cancelling the dialog later leaves them unchanged.
    const TLMSData kept = s.lmsData;
    s.lmsData.enabled = m_lms->isChecked();
    s.lmsData.scorm = m_scorm->isChecked();
    const TKTemplateFolder kind = pageTemplateKind(m_project);
    s.lmsData = kept;
    // Edited texts wait here by template kind, so switching between LMS choices keeps an edit for
    // each. They reach the project in `storeSettings`.
    auto edited = m_editedTemplates.find(int(kind));
    // An edit made earlier in this dialog is handed over so that it can be continued; without one
    // the pointer is null. The three functions give the project's present text, give the default
    // text, and save a text as the user's template.
    const auto text = THTMLForm::editTemplate(
        edited != m_editedTemplates.end() ? &edited->second : nullptr,
        [this, kind] { return pageTemplateText(m_project, kind); },
        [this, kind] { return defaultPageTemplateText(m_project, kind); },
        [this, kind](const std::string& t) { return setUserPageTemplate(m_project, kind, t); },
        this);
    // When the editor hands back no text, an earlier edit of the same kind stays as it was.
    if (text)
        m_editedTemplates[int(kind)] = *text;
}

// The counterpart of `loadSettings`, called from `finish` for both Export and Ok. Problems with a
// template or the picture page's options are shown in a message but stop neither the rest of the
// storing nor the export.
void TExportForm::storeSettings() {
    TKProjectSettings& s = m_project.settings();
    s.exportFormat = selectedFormat();
    s.swfInfo.fileName = cleanFileName(text(m_swfName));
    // The dialog has no box for this, so every pass through here turns compression on.
    s.swfInfo.compressed = true;
    s.swfInfo.withHtml = m_withHtml->isChecked();
    s.swfInfo.html.fileName = cleanFileName(text(m_htmlName));
    for (uint8_t mode = 0; mode < 3; ++mode)
        if (m_htmlSizeModes[mode]->isChecked())
            s.swfInfo.html.sizeMode = mode;
    s.swfInfo.html.width = m_htmlSize->value().width();
    s.swfInfo.html.height = m_htmlSize->value().height();
    s.swfInfo.html.pageColor = m_htmlColor->selectedColor();
    s.lmsData.enabled = m_lms->isChecked();
    s.lmsData.scorm = m_scorm->isChecked();
    s.lmsData.zip = m_lmsZip->isChecked();
    for (const auto& [kind, text] : m_editedTemplates) {
        if (const Status kept = setOwnPageTemplate(m_project, TKTemplateFolder(kind), text); !kept)
            TMessageBoxEx::show(QString::fromStdString(kept.message()), kMbOk, kMbIconError);
    }
    if (!m_editedTemplates.empty())
        m_project.setModified(true);
    s.projectorOptions.fileName = cleanFileName(text(m_projectorName));
    // Trimmed before it is cut, so leading spaces do not use up any of the 25 characters.
    s.projectorOptions.titleBar = m_projectorTitle->text().trimmed().left(25).toStdString();
    s.projectorOptions.fullScreen = m_projectorFullScreen->isChecked();
    s.projectorOptions.autorun = m_projectorAutorun->isChecked();
    s.videoOptions.fileName = cleanFileName(text(m_videoName));
    s.videoOptions.format = selectedVideoFormat();
    s.videoOptions.noAudio = m_videoMute->isChecked();
    s.videoOptions.customSize = m_videoAdjust->isChecked();
    s.videoOptions.width = m_videoSize->value().width();
    s.videoOptions.height = m_videoSize->value().height();
    s.videoOptions.backgroundColor = m_videoBackground->selectedColor();
    s.videoOptions.useCompressors = m_aviCompress->isChecked();
    // Without an encoder the list is empty and its text would be too; the name already in the
    // project is then kept.
    if (m_aviVideoCompressor->count() > 0)
        s.videoOptions.videoCompressor = m_aviVideoCompressor->currentText().toStdString();
    s.videoOptions.audioCompressor = m_aviAudioCompressor->currentText().toStdString();
    s.imagesOptions.fileNameMethod = uint8_t(m_imageNaming->currentIndex());
    s.imagesOptions.fileNamePrefix = cleanFileName(text(m_imagePrefix));
    s.imagesOptions.width = m_imageSize->value().width();
    s.imagesOptions.height = m_imageSize->value().height();
    s.imagesOptions.sceneRange = uint8_t(m_sceneRange->currentIndex());
    s.imagesOptions.includeHidden = m_includeHidden->isChecked();
    // Stored whatever range is selected, so the chosen scenes are still there when the author
    // returns to that entry.
    s.imagesOptions.sceneNumbers = m_chosenScenes;
    s.imagesOptions.objectRange = uint8_t(m_objectRange->currentIndex());
    s.imagesOptions.customKinds = kindsOfMask(m_chosenKinds);
    s.imagesOptions.pictureFormat = uint8_t(m_imageFormat->currentIndex());
    if (const Status stored = m_imageHtml->store(); !stored)
        TMessageBoxEx::show(QString::fromStdString(stored.message()), kMbOk, kMbIconError);
    s.docOptions.fileName = cleanFileName(text(m_docName));
    s.docOptions.columns = m_docColumns->currentIndex() + 1;
    s.docOptions.rows = m_docRows->currentIndex() + 1;
    s.docOptions.frameName = m_docFrameName->isChecked();
    s.docOptions.captions = m_docCaptions->isChecked();
    s.docOptions.sceneNotes = m_docSceneNotes->isChecked();
    s.docOptions.blankLines = m_docBlankLines->isChecked();

    // Cleared first, because the loop only ever sets bits; a destination that was unticked would
    // otherwise stay on. Disk and e-mail ticked give bits 0 and 2.
    s.transfer.reset();
    for (int i = 0; i < 3; ++i)
        if (m_destinations->item(i)->checkState() == Qt::Checked)
            s.transfer.set(i);
    s.outputFolder = m_location;
    s.exportInFolder = m_exportInFolder->isChecked();
    s.showSummary = m_summary->isChecked();
    s.ftp = ftpRecord();
    s.ftpCopyUrl = m_ftpClipboard->isChecked();
    s.ftpOpenBrowser = m_ftpOpen->isChecked();
    // Taken from the item data, so only 0 or 3 is written; a project that held 1 or 2 comes out
    // with 0.
    s.emailInfo.mailProgram = uint8_t(m_mailMethod->currentData().toInt());
    s.emailInfo.smtp = m_smtp;
    s.emailInfo.recipient = m_recipient->currentText().toStdString();
    s.emailInfo.subject = text(m_subject);
    s.emailInfo.body = m_body->toPlainText().toStdString();
    s.emailZip = m_mailZip->isChecked();
}

// The shared end of Export and Ok: profile, recipients and settings are stored first, then the
// dialog closes. The project counts as modified even if no field was changed.
void TExportForm::finish(bool exportNow) {
    m_project.setModified(true);
    const TKFtpInfo ftp = ftpRecord();
    // A server field that is empty or all spaces creates no profile and no plain login entry, as
    // both are filed under the server's name.
    if (!QString::fromStdString(ftp.server).trimmed().isEmpty()) {
        m_profiles.saveFtp(ftp.server, ftp);
        RecordStore store;
        setPlainLoginAllowed(store, ProfileKind::Ftp, ftp.server, m_ftpPlainLogin->isChecked());
    }
    RecentRecipients recent = m_profiles.recentRecipients();
    // The list is written back only when adding the recipient reports a change.
    if (addRecentRecipient(recent, m_recipient->currentText().toStdString()))
        m_profiles.saveRecentRecipients(recent);
    storeSettings();
    // Remembered for the next time the dialog opens; after Cancel the page remembered before stays
    // in force.
    g_lastPage = m_pages->currentIndex();
    if (exportNow)
        accept();
    else
        reject();
}

} // namespace sc
