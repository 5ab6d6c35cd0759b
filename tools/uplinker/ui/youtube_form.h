// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/instance_folder.h"
#include "uplinker/upload_service.h"
#include "uplinker/upload_worker.h"
#include "uplinker/uploader_settings.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <thread>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace sc::uplinker {

// The 32 categories of the service, in list order.
const QStringList& videoCategories();

// The uploader's three-page wizard: input (account, title, tags,
// description, category, file), progress, and the result with the watch
// link and the embed code.
class TYouTubeForm : public QDialog {
    Q_OBJECT

public:
    enum Page { InputPage = 0, ProgressPage = 1, ResultPage = 2 };

    // `arguments` without the program; a first one that names a file is
    // the video.
    TYouTubeForm(UploaderSettings& settings, UploadService service, const QStringList& arguments,
                 QWidget* parent = nullptr);
    ~TYouTubeForm() override;

    // A test's own boundaries and file picker.
    void setBoundaryMaker(UploadWorker::BoundaryMaker maker) { m_boundary = std::move(maker); }
    void setFilePicker(std::function<QString()> picker) { m_pickFile = std::move(picker); }

    int page() const;
    // The video sent: the private copy once it is made.
    const std::filesystem::path& videoPath() const { return m_video; }
    const std::filesystem::path& privateFolder() const { return m_copyFolder.path(); }
    bool copyReady() const { return m_copyDone; }
    bool workerFinished() const { return m_worker && m_worker->finished(); }

    bool validateInput();
    void updateLoginPanel();
    void showVideoLinks(const QString& id);

    void onNext();
    void onBack();
    void onCancel();
    void onBrowse();

signals:
    // The window took the worker's state (tests wait on it).
    void updated();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void copyInputVideo(const QStringList& arguments);
    void setVideo(const std::filesystem::path& file);
    void updateFromWorker();
    void storeSettings();
    void stopWork();
    void copyText(const QString& text);

    UploaderSettings& m_settings;
    UploadService m_service;
    UploadWorker::BoundaryMaker m_boundary;
    std::function<QString()> m_pickFile;
    std::filesystem::path m_video;
    InstanceFolder m_copyFolder;
    std::thread m_copier;
    bool m_copyDone = true;
    std::unique_ptr<UploadWorker> m_worker;
    bool m_mayClose = false;
    int m_shownRevision = 0;
    QString m_defaultText;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_pTop = nullptr;
    QToolButton* m_btRememberMe = nullptr;
    QWidget* m_pLogin = nullptr;
    QLineEdit* m_edUserName = nullptr;
    QLineEdit* m_edPassword = nullptr;
    QLabel* m_lbUserName = nullptr;
    QLineEdit* m_edTitle = nullptr;
    QLineEdit* m_edTags = nullptr;
    QPlainTextEdit* m_memoDescription = nullptr;
    QComboBox* m_cbCategory = nullptr;
    QWidget* m_pFile = nullptr;
    QLineEdit* m_edFile = nullptr;
    QLabel* m_lbLog = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_lbProgress = nullptr;
    QLineEdit* m_edUrl = nullptr;
    QLineEdit* m_edCode = nullptr;
    QLabel* m_lbUrl = nullptr;
    QPushButton* m_btBack = nullptr;
    QPushButton* m_btNext = nullptr;
    QPushButton* m_btCancel = nullptr;
};

} // namespace sc::uplinker
