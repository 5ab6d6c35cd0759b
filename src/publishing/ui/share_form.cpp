// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/ui/share_form.h"

#include "common/file_utils.h"
#include "common/ui/progress_window.h"
#include "model/job_relay.h"
#include "model/project.h"
#include "platform/sibling_program.h"
#include "publishing/export_run.h"
#include "publishing/ui/export_command.h"
#include "publishing/video_export.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sc {

namespace fs = std::filesystem;

// Builds the project's movie as an MP4 and offers the file in a dialog that can pass it to a
// separate uploader program. shareProject leads the way: it clears the old target, runs the build
// in the progress window and opens the dialog only if the file is there afterwards. The path comes
// from shareTarget, which names the MP4 format itself and so does not depend on the format set in
// the project. The dialog keeps just the path and checks for the uploader while it is being
// constructed.
bool TShareForm::uploaderAvailable() {
    return siblingProgramExists(kUploaderProgram);
}

TShareForm::TShareForm(const fs::path& file, QWidget* parent) : QDialog(parent), m_file(file) {
    setObjectName(QStringLiteral("ShareForm"));
    setWindowTitle(tr("Share"));
    // The default action, held in a public member so that it can be replaced after construction.
    // The error pointer may be null, as it is when the button below calls it.
    handOff = [](const fs::path& f, std::string* error) {
        const Status handed = handOffToUploader(f);
        if (!handed && error)
            *error = handed.message();
        return handed.ok();
    };
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Share Your Movie"), this);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    column->addWidget(title);
    m_name = new QLabel(QString::fromStdString(file.filename().string()), this);
    m_name->setObjectName(QStringLiteral("lbFilename"));
    std::error_code ec;
    const auto bytes = fs::file_size(file, ec);
    // On failure file_size returns the largest value of its type, not zero, so the error code
    // decides and an unreadable file is shown with size 0.
    m_size = new QLabel(QString::fromStdString(formatFileSize(ec ? 0 : int64_t(bytes))), this);
    m_size->setObjectName(QStringLiteral("lbFilesize"));
    column->addWidget(m_name);
    column->addWidget(m_size);

    auto* services = new QHBoxLayout;
    column->addLayout(services);
    m_youTube = new QPushButton(tr("YouTube"), this);
    m_youTube->setObjectName(QStringLiteral("btYouTube"));
    // This button and the "lbNoService" label use opposite conditions, so the dialog shows one or
    // the other.
    m_youTube->setVisible(uploaderAvailable());
    services->addWidget(m_youTube);
    const char* names[3] = {"btDropBox", "btGoogleDrive", "btSkyDrive"};
    const char* captions[3] = {"DropBox", "Google Drive", "SkyDrive"};
    for (int i = 0; i < 3; ++i) {
        // No cloud program exists for this system.
        m_cloud[i] = new QPushButton(tr(captions[i]), this);
        // The array index starts at 0 while cloudButton() counts its tags from 1, so tag 1 is
        // "btDropBox".
        m_cloud[i]->setObjectName(QString::fromLatin1(names[i]));
        m_cloud[i]->hide();
        services->addWidget(m_cloud[i]);
    }
    auto* none = new QLabel(tr("No program to share the movie with is installed."), this);
    none->setObjectName(QStringLiteral("lbNoService"));
    none->setVisible(!uploaderAvailable());
    column->addWidget(none);
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("btClose"));
    column->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_youTube, &QPushButton::clicked, this, [this] {
        // A start failure is not reported: the uploader shows its own errors.
        if (handOff)
            handOff(m_file, nullptr);
    });
}

void TShareForm::execute(const fs::path& file, QWidget* parent) {
    TShareForm form(file, parent);
    form.exec();
}

fs::path shareTarget(const TKProject& project) {
    return videoOutputOf(project, export_format::kMp4Flash).file;
}

bool shareProject(TKProject& project, QWidget* parent) {
    if (TProgressForm::refuseWhileBusy())
        return false;
    const fs::path target = shareTarget(project);
    std::error_code ec;
    // An MP4 left from an earlier run must go first: the check after the job looks only at whether
    // the file exists, and an old one would pass for a new build. The error is ignored because a
    // missing file is the normal case.
    fs::remove(target, ec);
    TProgressForm::executeJob(QObject::tr("Share"), [&](TKJobReport& report) {
        TKJobRelayScope relay(project, report);
        TKProgressFormSink sink(report);
        sink.addHeading(QObject::tr("Build").toStdString());
        sink.addTask(target.filename().string());
        // The build runs as an MP4 export of the Flash player's kind.
        uint8_t& format = project.settings().exportFormat;
        // The reference writes straight into the project's settings, so the user's own format is
        // remembered here and put back right after the export, before the result is examined.
        // Success, failure and cancelling all leave the setting as it was.
        const uint8_t was = format;
        format = export_format::kMp4Flash;
        const TKVideoOutput output = videoOutputOf(project, format);
        const Status exported = exportVideoFile(project, output, sink);
        format = was;
        if (exported) {
            sink.endTask();
            return true;
        }
        // A partly written file would satisfy the existence check below and open the dialog on a
        // broken movie.
        std::error_code removed;
        fs::remove(target, removed);
        // Cancelling is the user's own choice and is not listed as an error.
        if (exported.kind() != ErrorKind::Cancelled && !exported.message().empty())
            sink.addError(exported.message());
        return false;
    });
    // The job's return value is not used; the file on disk decides whether there is something to
    // share.
    if (!fs::is_regular_file(target, ec))
        return false;
    TShareForm::execute(target, parent);
    return true;
}

} // namespace sc
