// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/video_page.h"

#include "common/job.h"
#include "common/ui/check_controls.h"
#include "common/ui/message_box.h"
#include "common/ui/progress_window.h"
#include "editor/ui/movie_size_page.h"
#include "model/job_relay.h"
#include "model/job_sink.h"
#include "model/project.h"
#include "model/scene_undo_list.h"
#include "model/slide.h"
#include "recording/video_import.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace sc {
namespace {

// Upper end of the rate slider, whatever the video's own rate: chooseFile lowers the top to the
// rate of a slower video.
constexpr int kHighestRate = 30;

// Default importer. importVideo takes the height before the width, the reverse of the order of the
// request's fields, so keep the two arguments as they stand.
bool projectImport(TKProject& project, const VideoImportRequest& r, TKProgressSink& sink) {
    return project.importVideo(r.file, r.rate, r.withAudio, r.height, r.width, &sink);
}

// Takes out the scenes a failed import left (the model puts a blank scene
// in place of a video it could not read). Each goes through the scene undo
// list when its insertion is the step to undo, so that no undo step is left
// naming a scene that is gone; otherwise it is deleted directly.
void removeAddedScenes(TKProject& project, const std::vector<uint16_t>& before) {
    // New scenes are found by comparing numbers with the list taken before the import, not by
    // position, because the import inserts at the project's insert position and not necessarily at
    // the end.
    std::vector<uint16_t> added;
    for (int i = 0; i < project.slides().count(); ++i) {
        const uint16_t number = project.slides().getItem(i)->number();
        if (std::find(before.begin(), before.end(), number) == before.end())
            added.push_back(number);
    }
    if (added.empty())
        return;
    // Walks backwards, so that when several scenes were inserted one after another the newest
    // insertion is met first, which is the order in which the undo list can take them back.
    for (auto number = added.rbegin(); number != added.rend(); ++number) {
        if (TKUndoSlideList* undo = sceneUndoList(project);
            undo && undo->position() >= 0 && undo->position() < undo->count()) {
            // The step at position() is the one undo() would take back. It must be an insertion of
            // this very scene, otherwise undoing would revert an earlier edit of the user. After
            // the undo the step is cut off as well, so that it cannot be redone.
            const TUndoSRec& last = undo->item(undo->position());
            if (last.kind == TKUndoKind::Insert && last.slide == *number && undo->undo().ok())
                undo->truncateRedo();
        }
        // Looks the scene up again by number instead of keeping a pointer, since the undo above
        // may already have removed it. A scene still found had no matching step, or its undo
        // failed.
        if (TKSlide* left = project.slides().findByNumber(*number))
            deleteSlideFromProject(project, *left);
    }
    // Observers are told once, after the last removal, so they do not see a half-cleaned project.
    // With nothing added the early return above skips this.
    project.notify(&TKProjectObserver::scenesChanged, project);
    project.notify(&TKProjectObserver::timingChanged, project);
}

} // namespace

// The first entry is the union of the entries after it, so a new extension has to be added both
// there and in its own group. Qt separates the entries by two semicolons.
QString videoFileFilter() {
    return QObject::tr(
        "All (*.avi *.asf *.wmv *.wm *.mpeg *.mpg *.m1v *.mp4 *.m4v *.mkv *.webm *.mov *.ogv);;"
        "Audio Visual Interleave (*.avi);;Advanced Systems Format (*.asf);;"
        "Windows Media Video (*.wmv *.wm);;"
        "Moving Pictures Experts Group (*.mpeg *.mpg *.m1v *.mp4 *.m4v);;"
        "Matroska and WebM (*.mkv *.webm);;QuickTime (*.mov);;Ogg Video (*.ogv)");
}

TVideoFrame::TVideoFrame(QWidget* parent) : QWidget(parent), m_importer(projectImport) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("File Name"), this));
    auto* row = new QHBoxLayout;
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("edFilename"));
    row->addWidget(m_file, 1);
    m_open = new QToolButton(this);
    m_open->setObjectName(QStringLiteral("btOpen"));
    m_open->setToolTip(tr("Open"));
    m_open->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    connect(m_open, &QToolButton::clicked, this, &TVideoFrame::openClicked);
    row->addWidget(m_open);
    layout->addLayout(row);

    m_options = new QWidget(this);
    m_options->setObjectName(QStringLiteral("pOptions"));
    auto* grid = new QGridLayout(m_options);
    grid->setContentsMargins(0, 8, 0, 0);
    grid->addWidget(new QLabel(tr("Size"), m_options), 0, 0);
    m_size = new QLabel(m_options);
    m_size->setObjectName(QStringLiteral("lbSize"));
    // A QLabel has no clicked signal, so eventFilter watches the label for the mouse release and
    // calls sizeClicked.
    m_size->installEventFilter(this);
    grid->addWidget(m_size, 0, 1);
    grid->addWidget(new QLabel(tr("Frame Rate"), m_options), 1, 0);
    m_rate = new QSlider(Qt::Horizontal, m_options);
    m_rate->setObjectName(QStringLiteral("tkMMFCaptureRate"));
    m_rate->setRange(1, kHighestRate);
    m_rate->setValue(kHighestRate);
    // Connected after the first setValue on purpose: showRate writes to m_rateLabel, which is
    // created just below. The label therefore gets its first text from the explicit showRate call
    // at the end.
    connect(m_rate, &QSlider::valueChanged, this, &TVideoFrame::showRate);
    grid->addWidget(m_rate, 1, 1);
    m_rateLabel = new QLabel(m_options);
    m_rateLabel->setObjectName(QStringLiteral("lbFrameRate"));
    grid->addWidget(m_rateLabel, 2, 1);
    m_audio = new TKCheckbox(m_options);
    m_audio->setObjectName(QStringLiteral("ckimportaviaudio"));
    m_audio->setCaption(tr("Import Audio"));
    grid->addWidget(m_audio, 3, 0, 1, 2);
    layout->addWidget(m_options);
    layout->addStretch(1);
    // The options stay hidden until chooseFile has probed a video that has a picture.
    m_options->hide();
    setInsertMode(false);
    showRate();
}

void TVideoFrame::setHelperFrame(THelperFrame* helper) {
    m_helper = helper;
}

void TVideoFrame::setInsertMode(bool on) {
    m_insertMode = on;
    // Outside the wizard the size is a link that sizes the new movie.
    QFont font = m_size->font();
    // The link look matches what a click does: sizeClicked ignores clicks in insert mode, so there
    // the label is plain text with the normal cursor.
    font.setUnderline(!on);
    m_size->setFont(font);
    m_size->setStyleSheet(on ? QString() : QStringLiteral("color: #0000ff;"));
    m_size->setCursor(on ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void TVideoFrame::openClicked() {
    // A cancelled dialog returns an empty name, and then the video chosen before stays as it is.
    const QString file =
        QFileDialog::getOpenFileName(this, QString(), QString(), videoFileFilter());
    if (!file.isEmpty())
        chooseFile(file);
}

bool TVideoFrame::chooseFile(const QString& file) {
    m_file->setText(file);
    m_file->setStyleSheet(QString());
    // Sound and rate are reset before the probe, so that no choice made for the previous video
    // carries over. They are enabled again further down, the sound box just when the new video has
    // sound.
    m_audio->setChecked(false);
    m_audio->setEnabled(false);
    m_rate->setEnabled(false);
    // The sizes start at zero because zero is the sign of failure below: a probe that fills in
    // nothing counts as a file without a picture.
    int width = 0, height = 0, rate = 1;
    bool hasAudio = false;
    probeVideo(file.toStdString(), width, height, hasAudio, rate);
    if (width == 0 || height == 0) {
        // Clearing the name makes fileChosen() false, so a later import() stops at once with
        // Failed instead of using the rejected file.
        m_file->clear();
        m_options->hide();
        m_width = m_height = m_frameRate = 0;
        return false;
    }
    m_width = width;
    m_height = height;
    m_frameRate = rate;
    m_size->setText(QStringLiteral("%1x%2").arg(width).arg(height));
    if (!m_insertMode && m_helper)
        m_helper->setProjectSize(width, height);
    // Keeps the slider within 1 to 30: a 60 fps video gives 30, a 25 fps one 25, and a reported
    // rate of 0 gives 1. m_frameRate keeps the probed value unclamped.
    const int highest = std::clamp(rate, 1, kHighestRate);
    // The range goes first, because QSlider cuts a value to its current range: after a 15 fps
    // video, setting 25 before widening the range would leave 15.
    m_rate->setRange(1, highest);
    m_rate->setValue(highest);
    m_rate->setEnabled(true);
    // Called directly, since valueChanged is not emitted when the new video ends up with the same
    // rate as the last.
    showRate();
    m_audio->setEnabled(hasAudio);
    m_options->show();
    return true;
}

void TVideoFrame::sizeClicked() {
    if (!m_insertMode && m_helper && m_width > 0 && m_height > 0)
        m_helper->setProjectSize(m_width, m_height);
}

bool TVideoFrame::fileChosen() const {
    const QString file = m_file->text();
    return !file.isEmpty() && QFileInfo(file).isFile();
}

void TVideoFrame::markMissingFile() {
    m_file->setStyleSheet(QStringLiteral("background-color: #ff0000; color: #ffffff;"));
}

// The sound box counts when it is enabled as well as checked, so a video without sound does not
// ask for any.
VideoImportRequest TVideoFrame::request() const {
    VideoImportRequest r;
    r.file = m_file->text().toStdString();
    r.rate = m_rate->value();
    r.withAudio = m_audio->isEnabled() && m_audio->checked();
    r.width = m_width;
    r.height = m_height;
    return r;
}

TVideoFrame::Import TVideoFrame::import(TKProject& project) {
    if (!fileChosen())
        return Import::Failed;
    const VideoImportRequest r = request();
    // Scene numbers before the import; removeAddedScenes treats whatever is not listed here as
    // left behind by the import.
    std::vector<uint16_t> before;
    for (int i = 0; i < project.slides().count(); ++i)
        before.push_back(project.slides().getItem(i)->number());
    bool imported = false;
    bool cancelled = false;
    const std::string task = QFileInfo(m_file->text()).fileName().toStdString();
    // A local copy for the job; an empty function given to setImporter falls back to the project's
    // own import.
    const Importer importer = m_importer ? m_importer : Importer(projectImport);
    // The job writes its results into locals captured by reference, which are read once executeJob
    // has returned. The cancelled state is copied out inside the job because the sink ends with
    // it.
    TProgressForm::executeJob(tr("Import Video"), [&](TKJobReport& report) {
        report.addTask(task);
        TKJobRelayScope relay(project, report);
        TKJobSink sink(report);
        imported = importer(project, r, sink);
        cancelled = sink.cancelled();
        report.endTask();
        return imported;
    });
    // Success is tested before cancellation: if the user cancels too late and the import still
    // completes, the scene is kept and the result is Imported.
    if (imported)
        return Import::Imported;
    removeAddedScenes(project, before);
    return cancelled ? Import::Cancelled : Import::Failed;
}

void TVideoFrame::tellNotImported(Import result, bool newMovie) {
    if (result == Import::Imported)
        return;
    const QString what = result == Import::Cancelled ? tr("The video import was cancelled.")
                                                     : tr("The video could not be imported.");
    const QString left = newMovie ? tr("No movie was made.") : tr("No scene was added.");
    // A cancellation is the user's own choice and gets the information icon; a failure gets the
    // error icon.
    TMessageBoxEx::show(what + QLatin1Char(' ') + left, kMbOk,
                        result == Import::Cancelled ? kMbIconInformation : kMbIconError);
}

void TVideoFrame::showRate() {
    m_rateLabel->setText(tr("%1 frames per second").arg(m_rate->value()));
}

bool TVideoFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_size && event->type() == QEvent::MouseButtonRelease) {
        sizeClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace sc
