// SPDX-License-Identifier: GPL-3.0-or-later
// The output page of the converter's window, and export and upload.
#include "reelcast/run_folder.h"
#include "reelcast/ui/encode_runner.h"
#include "reelcast/ui/main_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

namespace sc::reelcast {

namespace {

// Builds the output page, keeps its choices in step with the settings and turns them into videos.
// The handlers write type, compressors and mute to the settings at once; changes other than the
// type also raise m_settingsChanged. Export and upload both pass through encodeThen, which drops
// outdated videos, reuses a cached one or starts the runner, and then calls back. Export copies
// the cached file to the chosen place, while upload hands over the cached file itself. Once
// encodeThen has called back, both end with exportFinished, which carries an empty name on
// failure.
QLineEdit* numberEdit(QWidget* parent, const char* name, const QString& hint, const QString& text) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    // Four digits at most, so 9999 is the largest entry. The field may also be left empty, which
    // currentFinish takes as 0.
    edit->setMaxLength(4);
    edit->setPlaceholderText(hint);
    edit->setToolTip(hint);
    edit->setMaximumWidth(60);
    // Digits only.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), edit));
    return edit;
}

QString filterOf(OutputType type) {
    switch (type) {
    case OutputType::Mp4:
        return QObject::tr("MP4 Files(*.mp4)");
    case OutputType::Wmv:
        return QObject::tr("WMV Files(*.wmv)");
    case OutputType::Avi:
        break;
    }
    return QObject::tr("AVI Files(*.avi)");
}

} // namespace

// The widgets get their starting values before the handlers are connected, so building the page
// changes no setting. The stored choices come later from loadOutputOptions, with the handlers
// active.
QWidget* TMainForm::buildOutputPage() {
    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);

    auto* type = new QGroupBox(tr("  Output Type  "), page);
    auto* typeLayout = new QGridLayout(type);
    m_rbAvi = new QRadioButton(tr("Audio Video Interleave  (AVI)"), type);
    m_rbAvi->setObjectName(QStringLiteral("rbAVI"));
    m_rbMp4 = new QRadioButton(tr("MPEG4 Video (MP4)"), type);
    m_rbMp4->setObjectName(QStringLiteral("rbMP4"));
    m_rbWmv = new QRadioButton(tr("Windows Media Video  (WMV)"), type);
    m_rbWmv->setObjectName(QStringLiteral("rbWMV"));
    m_ckCompress = new QCheckBox(tr("Use video and audio compressor"), type);
    m_ckCompress->setObjectName(QStringLiteral("ckAVICompress"));
    m_lbVideoCompressor = new QLabel(tr("Video Compressor"), type);
    m_cbVideoCompressor = new QComboBox(type);
    m_cbVideoCompressor->setObjectName(QStringLiteral("cbVideoCompressor"));
    m_cbVideoCompressor->setMaxVisibleItems(15);
    m_lbAudioCompressor = new QLabel(tr("Audio Compressor"), type);
    m_cbAudioCompressor = new QComboBox(type);
    m_cbAudioCompressor->setObjectName(QStringLiteral("cbAudioCompressor"));
    m_cbAudioCompressor->setMaxVisibleItems(15);
    m_lbLearnMore =
        new QLabel(QStringLiteral("<a href=\"help\">%1</a>").arg(tr("Learn more...")), type);
    m_lbLearnMore->setObjectName(QStringLiteral("lbLearnMore"));
    m_lbLearnMore->setTextFormat(Qt::RichText);
    // Without an address (CodecHelpPage in reelcast.ini) there is nothing to
    // learn more from.
    m_lbLearnMore->setVisible(!m_links.codecHelpPage.isEmpty());
    connect(m_lbLearnMore, &QLabel::linkActivated, this,
            [this] { openWithDesktop(m_links.codecHelpPage); });
    typeLayout->addWidget(m_rbAvi, 0, 0, 1, 2);
    typeLayout->addWidget(m_ckCompress, 1, 0, 1, 2);
    typeLayout->addWidget(m_lbVideoCompressor, 2, 0);
    typeLayout->addWidget(m_cbVideoCompressor, 2, 1);
    typeLayout->addWidget(m_lbAudioCompressor, 3, 0);
    typeLayout->addWidget(m_cbAudioCompressor, 3, 1);
    typeLayout->addWidget(m_lbLearnMore, 4, 1);
    typeLayout->addWidget(m_rbMp4, 5, 0, 1, 2);
    typeLayout->addWidget(m_rbWmv, 6, 0, 1, 2);
    typeLayout->setColumnStretch(2, 1);
    m_cbVideoCompressor->setMinimumWidth(260);
    m_cbAudioCompressor->setMinimumWidth(260);
    layout->addWidget(type);

    m_gbOptions = new QGroupBox(tr("  Options  "), page);
    m_gbOptions->setObjectName(QStringLiteral("gbOptions"));
    auto* options = new QVBoxLayout(m_gbOptions);
    auto* top = new QHBoxLayout;
    m_ckMute = new QCheckBox(tr("No Audio"), m_gbOptions);
    m_ckMute->setObjectName(QStringLiteral("ckMute"));
    m_btMoreOptions = new QToolButton(m_gbOptions);
    m_btMoreOptions->setObjectName(QStringLiteral("btMoreOptions"));
    m_btMoreOptions->setText(tr("More Options"));
    m_btMoreOptions->setCheckable(true);
    top->addWidget(m_ckMute);
    top->addStretch(1);
    top->addWidget(m_btMoreOptions);
    options->addLayout(top);

    m_moreOptions = new QWidget(m_gbOptions);
    auto* more = new QGridLayout(m_moreOptions);
    more->addWidget(new QLabel(tr("Crop"), m_moreOptions), 0, 0);
    m_edCropTop = numberEdit(m_moreOptions, "edCropTop", tr("Top"), QStringLiteral("0"));
    m_edCropLeft = numberEdit(m_moreOptions, "edCropLeft", tr("Left"), QStringLiteral("0"));
    m_edCropBottom = numberEdit(m_moreOptions, "edCropBottom", tr("Bottom"), QStringLiteral("0"));
    m_edCropRight = numberEdit(m_moreOptions, "edCropRight", tr("Right"), QStringLiteral("0"));
    auto* crops = new QHBoxLayout;
    for (QLineEdit* e : {m_edCropTop, m_edCropLeft, m_edCropBottom, m_edCropRight})
        crops->addWidget(e);
    crops->addStretch(1);
    more->addLayout(crops, 0, 1, 1, 3);
    more->addWidget(new QLabel(tr("Watermark"), m_moreOptions), 1, 0);
    m_edWatermark = new QLineEdit(m_moreOptions);
    m_edWatermark->setObjectName(QStringLiteral("edWatermark"));
    auto* open = new QToolButton(m_moreOptions);
    open->setObjectName(QStringLiteral("btWOpen"));
    open->setText(QStringLiteral("..."));
    more->addWidget(m_edWatermark, 1, 1, 1, 2);
    more->addWidget(open, 1, 3);
    more->addWidget(new QLabel(tr("Offset"), m_moreOptions), 2, 0);
    m_edXOffset = numberEdit(m_moreOptions, "edXOffset", tr("X"), QStringLiteral("5"));
    m_edYOffset = numberEdit(m_moreOptions, "edYOffset", tr("Y"), QStringLiteral("5"));
    auto* offsets = new QHBoxLayout;
    offsets->addWidget(m_edXOffset);
    offsets->addWidget(m_edYOffset);
    offsets->addStretch(1);
    more->addLayout(offsets, 2, 1, 1, 3);
    more->addWidget(new QLabel(tr("Opacity"), m_moreOptions), 3, 0);
    m_tbOpacity = new QSlider(Qt::Horizontal, m_moreOptions);
    m_tbOpacity->setObjectName(QStringLiteral("tbWOpacity"));
    m_tbOpacity->setRange(0, 255);
    m_tbOpacity->setValue(255);
    more->addWidget(m_tbOpacity, 3, 1, 1, 2);
    m_ckTransparent = new QCheckBox(tr("Transparent"), m_moreOptions);
    m_ckTransparent->setObjectName(QStringLiteral("ckWTransparent"));
    more->addWidget(m_ckTransparent, 3, 3);
    m_corners = new QButtonGroup(this);
    m_corners->setExclusive(true);
    auto* cornerRow = new QHBoxLayout;
    const struct {
        const char* name;
        const char* caption;
        WatermarkCorner corner;
    } corners[] = {{"btWLeftTop", "Left-Top", WatermarkCorner::LeftTop},
                   {"btWRightTop", "Right-Top", WatermarkCorner::RightTop},
                   {"btWRightBottom", "Right-Bottom", WatermarkCorner::RightBottom},
                   {"btWLeftBottom", "Left-Bottom", WatermarkCorner::LeftBottom}};
    for (const auto& c : corners) {
        auto* b = new QToolButton(m_moreOptions);
        b->setObjectName(QLatin1String(c.name));
        b->setText(tr(c.caption));
        b->setCheckable(true);
        b->setChecked(c.corner == WatermarkCorner::RightBottom);
        // The button ids are the enum's own values, so currentFinish can turn the checked id
        // straight back into a corner.
        m_corners->addButton(b, int(c.corner));
        cornerRow->addWidget(b);
    }
    cornerRow->addStretch(1);
    more->addLayout(cornerRow, 4, 1, 1, 3);
    options->addWidget(m_moreOptions);
    layout->addWidget(m_gbOptions);
    layout->addStretch(1);

    // Handlers: every option change makes the cached video out of date.
    for (QRadioButton* rb : {m_rbAvi, m_rbMp4, m_rbWmv})
        connect(rb, &QRadioButton::toggled, this, [this, rb](bool on) {
            // Both the button going off and the one going on report here; only the latter may
            // store its type. The change is not marked, since cached videos are looked up by type
            // and those of the other types remain usable.
            if (!on)
                return;
            m_settings.setOutputType(rb == m_rbMp4   ? OutputType::Mp4
                                     : rb == m_rbWmv ? OutputType::Wmv
                                                     : OutputType::Avi);
        });
    connect(m_ckCompress, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_lbVideoCompressor, m_cbVideoCompressor,
                                                          m_lbAudioCompressor, m_cbAudioCompressor})
            w->setEnabled(on);
        m_settings.setUseCompressor(on);
        markChanged();
    });
    connect(m_cbVideoCompressor, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        m_settings.setVideoCompressor(t.toStdString());
        markChanged();
    });
    connect(m_cbAudioCompressor, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        m_settings.setAudioCompressor(t.toStdString());
        markChanged();
    });
    connect(m_ckMute, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.setNoAudio(on);
        markChanged();
    });
    // These fields only mark a change: they are not written to the settings, so crop, watermark
    // and offsets begin with the defaults set above on every start.
    for (QLineEdit* e : {m_edCropTop, m_edCropLeft, m_edCropBottom, m_edCropRight, m_edWatermark,
                         m_edXOffset, m_edYOffset})
        connect(e, &QLineEdit::textChanged, this, [this] { markChanged(); });
    connect(m_tbOpacity, &QSlider::valueChanged, this, [this] { markChanged(); });
    connect(m_ckTransparent, &QCheckBox::toggled, this, [this] { markChanged(); });
    connect(m_corners, &QButtonGroup::idClicked, this, [this] { markChanged(); });
    connect(m_btMoreOptions, &QToolButton::toggled, this,
            [this](bool down) { m_moreOptions->setVisible(down); });
    connect(open, &QToolButton::clicked, this, [this] {
        const QString file = m_prompts.watermarkPicture();
        if (!file.isEmpty())
            m_edWatermark->setText(file);
    });
    m_moreOptions->setVisible(false);
    return page;
}

void TMainForm::loadOutputOptions() {
    // MP4 needs the H.264 and AAC encoders, WMV the Windows Media ones.
    m_rbMp4->setEnabled(VideoWriter::hasEncoder(VideoCodec::H264) &&
                        VideoWriter::hasEncoder(AudioCodec::Aac));
    m_rbWmv->setEnabled(VideoWriter::hasEncoder(VideoCodec::Wmv2) &&
                        VideoWriter::hasEncoder(AudioCodec::Wmav2));
    for (QRadioButton* rb : {m_rbMp4, m_rbWmv})
        if (!rb->isEnabled())
            rb->setToolTip(tr("This system's video libraries lack the encoders of this type."));
    // A stored type whose encoders are missing falls back to AVI. Checking that button runs its
    // handler, so the setting becomes AVI as well and agrees with the page when currentJob and
    // encodedFileName read it.
    const OutputType type = m_settings.outputType();
    QRadioButton* chosen = type == OutputType::Mp4   ? m_rbMp4
                           : type == OutputType::Wmv ? m_rbWmv
                                                     : m_rbAvi;
    (chosen->isEnabled() ? chosen : m_rbAvi)->setChecked(true);

    // Both names are read before the boxes are refilled: the first addItem makes an entry current,
    // which fires currentTextChanged and overwrites the stored name with that entry.
    const std::string video = m_settings.videoCompressor();
    const std::string audio = m_settings.audioCompressor();
    m_cbVideoCompressor->clear();
    for (const VideoCompressor& c : videoCompressors())
        m_cbVideoCompressor->addItem(QString::fromLatin1(c.name));
    m_cbAudioCompressor->clear();
    for (const AudioCompressor& c : audioCompressors())
        m_cbAudioCompressor->addItem(QString::fromLatin1(c.name));
    const int v = m_cbVideoCompressor->findText(QString::fromStdString(video));
    // findText gives -1 for a name that is not in the list; the first entry then stays chosen, and
    // the filling above has already stored it.
    m_cbVideoCompressor->setCurrentIndex(v >= 0 ? v : 0);
    const int a = m_cbAudioCompressor->findText(QString::fromStdString(audio));
    m_cbAudioCompressor->setCurrentIndex(a >= 0 ? a : 0);

    const bool compress = m_settings.useCompressor();
    // setChecked sends toggled only on a real change, so the box is first set to the opposite. For
    // a stored false it goes on and off again, and the last toggled(false) greys out the
    // compressor boxes, which would otherwise stay enabled. The handler also writes the passing
    // value to the settings, which is why the real one is read first.
    m_ckCompress->setChecked(!compress);
    m_ckCompress->setChecked(compress);
    const bool mute = m_settings.noAudio();
    m_ckMute->setChecked(!mute);
    m_ckMute->setChecked(mute);
}

// ---- Options as the encoder takes them --------------------------------------

int TMainForm::cropValue(QLineEdit* edit, int limit) const {
    // Text that is no number, the empty field included, counts as 0, and larger entries are cut to
    // the limit: 350 with a height of 240 gives 240. The limit must not be negative, as std::clamp
    // needs its bounds in order.
    bool ok = false;
    const int v = edit->text().toInt(&ok);
    return ok ? std::clamp(v, 0, limit) : 0;
}

FrameFinish TMainForm::currentFinish() const {
    FrameFinish f;
    // Each edge is limited by itself, so top 150 and bottom 150 both pass for a height of 240
    // although nothing is left between them. validateCrop is there to catch such pairs.
    f.cropTop = cropValue(m_edCropTop, m_movie.height);
    f.cropBottom = cropValue(m_edCropBottom, m_movie.height);
    f.cropLeft = cropValue(m_edCropLeft, m_movie.width);
    f.cropRight = cropValue(m_edCropRight, m_movie.width);
    const QString mark = m_edWatermark->text();
    // A path that names no file is passed over without a message, so a half-typed entry yields a
    // video without a watermark.
    if (!mark.isEmpty() && QFileInfo(mark).isFile())
        f.watermark.load(mark); // a picture that does not load is left out
    f.watermarkX = m_edXOffset->text().toInt();
    f.watermarkY = m_edYOffset->text().toInt();
    f.corner = WatermarkCorner(std::max(0, m_corners->checkedId()));
    f.opacity = m_tbOpacity->value();
    f.transparent = m_ckTransparent->isChecked();
    return f;
}

EncodeJob TMainForm::currentJob(const QString& output) const {
    EncodeJob job;
    job.storeBase = m_run.storeBase();
    // Sound when the recording has it and "No Audio" is not ticked (the box
    // itself is disabled with the window while an encoding runs).
    const bool sound = m_soundRecorded && !m_ckMute->isChecked();
    if (sound)
        job.wavFile = m_run.wavFile();
    job.output = output.toStdString();
    // Taken from the settings, as encodedFileName does, so that the cached file's path and its
    // contents are of the same type.
    job.type = m_settings.outputType();
    job.useCompressor = m_ckCompress->isChecked() && m_cbVideoCompressor->currentIndex() >= 0;
    job.videoCompressor = m_cbVideoCompressor->currentText().toStdString();
    job.audioCompressor = m_cbAudioCompressor->currentText().toStdString();
    job.fps = m_movie.fps;
    job.finish = currentFinish();
    return job;
}

bool TMainForm::validateCrop() {
    // Uses the same finish that currentJob gives the encoder, so the check sees the crop values as
    // they will be applied, already limited and with empty fields as 0. A width of 320 with left
    // 200 and right 120 leaves no column.
    if (croppedSize(QSize(m_movie.width, m_movie.height), currentFinish()).isEmpty()) {
        m_prompts.error(tr("The crop values leave no picture: together they must stay below the "
                           "movie's width (%1) and height (%2).")
                            .arg(m_movie.width)
                            .arg(m_movie.height));
        return false;
    }
    return true;
}

QString TMainForm::encodedFileName() const {
    // The path depends on the type setting as well as the movie, so a change of type points to
    // another file, which may already be there from an earlier export.
    return QString::fromStdString(
        m_run.encodedFile(movieName().toStdString(), m_settings.outputType()).string());
}

// ---- Export and upload ------------------------------------------------------

void TMainForm::encodeThen(const std::function<void(bool ok)>& then) {
    // Old videos are removed only when the next one is asked for, so a row of changes costs one
    // encoding. The flag is cleared before the run; if that is cancelled, the missing file and not
    // the flag brings about the next encoding.
    if (m_settingsChanged) {
        m_run.deleteEncodedFiles(movieName().toStdString());
        m_settingsChanged = false;
    }
    const QString cached = encodedFileName();
    // With a cached video the callback runs before encodeThen returns; otherwise it runs later,
    // from the finished signal. Callbacks must therefore hold copies, not references to the
    // caller's local variables.
    if (QFileInfo::exists(cached)) {
        then(true);
        return;
    }
    // The other windows take no input while the encoder runs.
    m_progress = new TEncodeProgressForm(this);
    // The dialog deletes itself on closing, and the QPointer then turns null, which the check in
    // the finished handler relies on.
    m_progress->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_progress, &TEncodeProgressForm::cancelRequested, m_runner, &EncodeRunner::cancel);
    connect(m_runner, &EncodeRunner::progress, m_progress, &TEncodeProgressForm::setPercent);
    centralWidget()->setEnabled(false);
    menuWidget()->setEnabled(false);
    m_progress->show();
    // The handler must disconnect itself, or the next encoding would run this callback as well.
    // The connection is known only after connect returns, so it lives on the heap, where the
    // handler can reach it and delete it.
    QMetaObject::Connection* done = new QMetaObject::Connection;
    *done = connect(m_runner, &EncodeRunner::finished, this,
                    [this, then, done](const EncodeResult& result) {
                        disconnect(*done);
                        delete done;
                        centralWidget()->setEnabled(true);
                        menuWidget()->setEnabled(true);
                        if (m_progress) {
                            // The dialog refuses to close until this has been called, so it must
                            // come before close().
                            m_progress->allowClose();
                            m_progress->close();
                        }
                        // A cancelled or failed run leaves no file; the next
                        // export encodes again.
                        if (!result.ok && !result.cancelled)
                            m_prompts.error(tr("The video could not be encoded: %1")
                                                .arg(QString::fromStdString(result.error)));
                        then(result.ok);
                    });
    // The runner refuses a job while another runs, so callers must check encoding() first, as
    // onExport and onUpload do.
    m_runner->start(currentJob(cached));
}

void TMainForm::onExport() {
    // validateCrop stands last because it can show a message, which has no place when the command
    // does not apply.
    if (m_state != UiState::Recorded || encoding() || !validateCrop())
        return;
    const OutputType type = m_settings.outputType();
    const QString extension = QString::fromLatin1(outputExtension(type));
    // The last four characters, those of ".swf", make way for the new extension: "clip.swf" is cut
    // to "clip" first. A name shorter than that gives an empty stem, not a negative length.
    const QString proposed =
        movieName().left(std::max<qsizetype>(0, movieName().size() - 4)) + extension;
    QString chosen = m_prompts.saveVideo(QString::fromStdString(m_settings.lastFolder()), proposed,
                                         filterOf(type));
    if (chosen.isEmpty())
        return;
    if (!chosen.toLower().endsWith(extension))
        chosen += extension;
    encodeThen([this, chosen](bool) { finishExport(chosen, true); });
}

void TMainForm::finishExport(const QString& chosen, bool) {
    const QString cached = encodedFileName();
    // The file's presence decides. It is missing after a cancelled or failed encoding, and
    // encodeThen has already reported a failure, so no message follows here.
    if (!QFileInfo::exists(cached)) {
        emit exportFinished(QString());
        return;
    }
    std::error_code ec;
    // Without overwrite_existing a target that is already there would be an error. The error_code
    // form hands back the reason instead of throwing, and the cached file remains for further
    // exports.
    std::filesystem::copy_file(cached.toStdString(), chosen.toStdString(),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        m_prompts.error(tr("The video could not be saved as %1: %2")
                            .arg(chosen, QString::fromStdString(ec.message())));
        emit exportFinished(QString());
        return;
    }
    m_prompts.showResult(chosen);
    emit exportFinished(chosen);
}

void TMainForm::onUpload() {
    if (m_state != UiState::Recorded || encoding() || !validateCrop())
        return;
    encodeThen([this](bool) {
        const QString cached = encodedFileName();
        // The upload prompt is called only when the file exists. A missing file and a refused
        // hand-off end alike, with an empty name in the signal.
        const bool handed = QFileInfo::exists(cached) && m_prompts.upload(cached);
        emit exportFinished(handed ? cached : QString());
    });
}

} // namespace sc::reelcast
