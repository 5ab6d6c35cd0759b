// SPDX-License-Identifier: GPL-3.0-or-later
#include "uplinker/ui/youtube_form.h"

#include "common/file_utils.h"
#include "platform/user_folders.h"
#include "uplinker/upload_protocol.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <system_error>

namespace sc::uplinker {

namespace {

// Drives an upload through a dialog with an input, a progress and a result page. The constructor
// builds the pages and, given a file argument, starts a thread that copies the video into a
// private folder while Next is disabled. onNext checks the fields, hands their values to an
// UploadWorker and shows the progress page. The worker's callback queues updateFromWorker on the
// form's thread, which shows the state and moves on once the upload is done. m_copyDone,
// m_mayClose and the current page decide which steps are open, and the destructor stores the
// settings after an upload that succeeded.
constexpr char kProgram[] = "uplinker";
constexpr int kMaxTitle = 100;
constexpr int kMaxText = 500;

const char* const kLightYellow = "#FFFFC4"; // the colour value 0xC4FFFF
const char* const kGoodEdit = "QLineEdit, QPlainTextEdit { background: white; color: black; }";
const char* const kBadEdit = "QLineEdit, QPlainTextEdit { background: red; color: white; }";

// Any other widget type gives an empty string, so checkEditNotEmpty would paint it as missing.
QString trimmedText(const QWidget* w) {
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text().trimmed();
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(w))
        return memo->toPlainText().trimmed();
    return {};
}

// Paints an edit by whether it holds text; answers that.
bool checkEditNotEmpty(QWidget* edit) {
    const bool filled = !trimmedText(edit).isEmpty();
    edit->setStyleSheet(QLatin1String(filled ? kGoodEdit : kBadEdit));
    return filled;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    return label;
}

} // namespace

// The entries are used as text, both for the upload and in the settings, so their order may
// change, but renaming one makes a saved choice impossible to find. "Tech" has to stay: the
// constructor falls back to it, and without it indexOf would give -1 and no category would be
// selected.
const QStringList& videoCategories() {
    static const QStringList list = {"Film",
                                     "Autos",
                                     "Music",
                                     "Animals",
                                     "Sports",
                                     "Travel",
                                     "Shortmov",
                                     "Videoblog",
                                     "Games",
                                     "Comedy",
                                     "People",
                                     "News",
                                     "Entertainment",
                                     "Education",
                                     "Howto",
                                     "Nonprofit",
                                     "Tech",
                                     "Movies_Anime_animation",
                                     "Movies",
                                     "Movies_Comedy",
                                     "Movies_Documentary",
                                     "Movies_Action_adventure",
                                     "Movies_Classics",
                                     "Movies_Foreign",
                                     "Movies_Horror",
                                     "Movies_Drama",
                                     "Movies_Family",
                                     "Movies_Shorts",
                                     "Shows",
                                     "Movies_Sci_fi_fantasy",
                                     "Movies_Thriller",
                                     "Trailers"};
    return list;
}

// Pages are added in the order of the page indices that setCurrentIndex uses later. The signals
// are connected before the fields are filled, so filling them already runs the handlers, and
// copyInputVideo runs before the texts are set because it provides m_defaultText.
TYouTubeForm::TYouTubeForm(UploaderSettings& settings, UploadService service,
                           const QStringList& arguments, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_service(std::move(service)) {
    setObjectName(QStringLiteral("YouTubeForm"));
    setWindowTitle(QStringLiteral("Morvek - Publish To YouTube"));
    setFixedSize(409, 458);
    // onBrowse asks this function for a path and takes an empty answer as a cancelled choice.
    m_pickFile = [this] {
        return QFileDialog::getOpenFileName(
            this, tr("Video"), QString(),
            tr("Video (*.avi *.asf *.wmv *.wm *.mpeg *.mpg *.m1v* *.mp4 *.mov *.flv);;"
               "Audio Visual Interleave (*.avi);;Advanced Systems Format (*.asf);;"
               "Windows Media Video (*.wmv *.wm);;"
               "Moving Pictures Experts Group (*.mpeg *.mpg *.m1v);;All Files(*)"));
    };

    auto* layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(m_pages, 1);

    // ---- Page 0: input ----
    auto* input = new QWidget(m_pages);
    auto* inputLayout = new QVBoxLayout(input);
    m_pTop = new QWidget(input);
    m_pTop->setObjectName(QStringLiteral("pTop"));
    auto* top = new QHBoxLayout(m_pTop);
    top->setContentsMargins(0, 0, 0, 0);
    m_pLogin = new QWidget(m_pTop);
    m_pLogin->setObjectName(QStringLiteral("pLogin"));
    auto* login = new QGridLayout(m_pLogin);
    login->setContentsMargins(0, 0, 0, 0);
    m_edUserName = new QLineEdit(m_pLogin);
    m_edUserName->setObjectName(QStringLiteral("edUserName"));
    m_edPassword = new QLineEdit(m_pLogin);
    m_edPassword->setObjectName(QStringLiteral("edPassword"));
    m_edPassword->setEchoMode(QLineEdit::Password);
    login->addWidget(caption(tr("EMail"), m_pLogin), 0, 0);
    login->addWidget(m_edUserName, 0, 1);
    login->addWidget(caption(tr("Password"), m_pLogin), 1, 0);
    login->addWidget(m_edPassword, 1, 1);
    m_lbUserName = new QLabel(m_pTop);
    m_lbUserName->setObjectName(QStringLiteral("lbUserName"));
    QFont bold = m_lbUserName->font();
    bold.setBold(true);
    m_lbUserName->setFont(bold);
    m_btRememberMe = new QToolButton(m_pTop);
    m_btRememberMe->setObjectName(QStringLiteral("btRememberMe"));
    m_btRememberMe->setText(tr("Remember Me"));
    m_btRememberMe->setToolTip(tr("Remember Me"));
    m_btRememberMe->setCheckable(true);
    top->addWidget(m_pLogin, 1);
    top->addWidget(m_lbUserName, 1);
    top->addWidget(m_btRememberMe);
    inputLayout->addWidget(m_pTop);

    auto* fields = new QGridLayout;
    m_edTitle = new QLineEdit(input);
    m_edTitle->setObjectName(QStringLiteral("edTitle"));
    m_edTitle->setMaxLength(kMaxTitle);
    m_edTags = new QLineEdit(input);
    m_edTags->setObjectName(QStringLiteral("edTags"));
    m_edTags->setMaxLength(kMaxText);
    m_memoDescription = new QPlainTextEdit(input);
    m_memoDescription->setObjectName(QStringLiteral("memoDescription"));
    m_cbCategory = new QComboBox(input);
    m_cbCategory->setObjectName(QStringLiteral("cbCategory"));
    m_cbCategory->addItems(videoCategories());
    fields->addWidget(caption(tr("Title"), input), 0, 0);
    fields->addWidget(m_edTitle, 0, 1);
    fields->addWidget(caption(tr("Tags"), input), 1, 0);
    fields->addWidget(m_edTags, 1, 1);
    auto* hint = new QLabel(tr("comma-separated list of words"), input);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    hint->setFont(small);
    fields->addWidget(hint, 2, 1);
    fields->addWidget(caption(tr("Description"), input), 3, 0, Qt::AlignTop);
    fields->addWidget(m_memoDescription, 3, 1);
    fields->addWidget(caption(tr("Category"), input), 4, 0);
    fields->addWidget(m_cbCategory, 4, 1);
    inputLayout->addLayout(fields, 1);

    m_pFile = new QWidget(input);
    m_pFile->setObjectName(QStringLiteral("pFile"));
    auto* file = new QHBoxLayout(m_pFile);
    file->setContentsMargins(0, 0, 0, 0);
    m_edFile = new QLineEdit(m_pFile);
    m_edFile->setObjectName(QStringLiteral("edFile"));
    // The path is changed through setVideo, not by typing, so the edit and m_video are set
    // together.
    m_edFile->setReadOnly(true);
    m_edFile->setStyleSheet(QStringLiteral("QLineEdit { background: grey; color: white; }"));
    auto* browse = new QToolButton(m_pFile);
    browse->setObjectName(QStringLiteral("btBrowse"));
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(tr("Browse"));
    file->addWidget(m_edFile, 1);
    file->addWidget(browse);
    inputLayout->addWidget(m_pFile);
    m_pages->addWidget(input);

    // ---- Page 1: progress ----
    auto* work = new QWidget(m_pages);
    auto* workLayout = new QVBoxLayout(work);
    m_lbLog = new QLabel(tr("Loggin in..."), work);
    m_lbLog->setObjectName(QStringLiteral("lbLog"));
    m_lbLog->setWordWrap(true);
    m_lbLog->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: black; }").arg(kLightYellow));
    m_progress = new QProgressBar(work);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    // The bar counts thousandths instead of bytes, because its values are int while the byte
    // counts are 64-bit.
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_lbProgress = new QLabel(tr("Progress"), work);
    m_lbProgress->setObjectName(QStringLiteral("lbProgress"));
    m_lbProgress->hide();
    workLayout->addStretch(1);
    workLayout->addWidget(m_lbLog);
    workLayout->addWidget(m_progress);
    workLayout->addWidget(m_lbProgress);
    workLayout->addStretch(1);
    m_pages->addWidget(work);

    // ---- Page 2: result ----
    auto* result = new QWidget(m_pages);
    auto* resultLayout = new QGridLayout(result);
    // This text and the embed code below start as templates; showVideoLinks later puts the video's
    // id into them.
    m_edUrl = new QLineEdit(watchUrlTemplate(m_service.watchHost), result);
    m_edUrl->setObjectName(QStringLiteral("edURL"));
    m_edUrl->setReadOnly(true);
    m_edUrl->setStyleSheet(QStringLiteral("QLineEdit { color: green; }"));
    auto* urlCopy = new QToolButton(result);
    urlCopy->setObjectName(QStringLiteral("btURLCopy"));
    urlCopy->setText(tr("Copy"));
    urlCopy->setToolTip(tr("Copy to Clipboard"));
    auto* launch = new QToolButton(result);
    launch->setObjectName(QStringLiteral("btLaunchURL"));
    launch->setText(tr("Open"));
    launch->setToolTip(tr("Launch URL"));
    m_edCode = new QLineEdit(embedCodeTemplate(m_service.watchHost), result);
    m_edCode->setObjectName(QStringLiteral("edCode"));
    m_edCode->setReadOnly(true);
    auto* codeCopy = new QToolButton(result);
    codeCopy->setObjectName(QStringLiteral("btCodeCopy"));
    codeCopy->setText(tr("Copy"));
    codeCopy->setToolTip(tr("Copy to Clipboard"));
    auto* note = new QLabel(
        tr("Your video might not be instantly available because YouTube has to process it."),
        result);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("QLabel { color: grey; font-style: italic; }"));
    m_lbUrl = new QLabel(result);
    m_lbUrl->setObjectName(QStringLiteral("lbURL"));
    m_lbUrl->setTextFormat(Qt::RichText);
    // The label shows rich text, so the address is escaped before it goes into the link markup.
    if (m_service.makerAddress.isEmpty())
        m_lbUrl->hide();
    else
        m_lbUrl->setText(QStringLiteral("<a href=\"http://%1\">%2</a>")
                             .arg(m_service.makerAddress.toHtmlEscaped(),
                                  m_service.makerAddress.toHtmlEscaped()));
    connect(m_lbUrl, &QLabel::linkActivated, this,
            [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    resultLayout->addWidget(caption(tr("Video URL"), result), 0, 0, 1, 3);
    resultLayout->addWidget(m_edUrl, 1, 0);
    resultLayout->addWidget(urlCopy, 1, 1);
    resultLayout->addWidget(launch, 1, 2);
    resultLayout->addWidget(caption(tr("Embed Code"), result), 2, 0, 1, 3);
    resultLayout->addWidget(m_edCode, 3, 0);
    resultLayout->addWidget(codeCopy, 3, 1);
    resultLayout->addWidget(note, 4, 0, 1, 3);
    resultLayout->addWidget(m_lbUrl, 5, 0, 1, 3);
    resultLayout->setRowStretch(6, 1);
    m_pages->addWidget(result);
    for (QLineEdit* edit : {m_edUrl, m_edCode}) {
        // Replaces the edit's standard menu with one Copy entry that takes the whole text,
        // whatever is selected. exec returns after the menu closes, so the menu can live on the
        // stack.
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(edit, &QLineEdit::customContextMenuRequested, this, [this, edit](const QPoint& at) {
            QMenu menu(this);
            menu.setObjectName(edit == m_edUrl ? QStringLiteral("ppmVideoURL")
                                               : QStringLiteral("ppmEmbedCode"));
            connect(menu.addAction(tr("Copy")), &QAction::triggered, this,
                    [this, edit] { copyText(edit->text()); });
            menu.exec(edit->mapToGlobal(at));
        });
    }

    // ---- Navigation ----
    auto* buttons = new QHBoxLayout;
    m_btBack = new QPushButton(tr("<< &Back"), this);
    m_btBack->setObjectName(QStringLiteral("btBack"));
    m_btBack->setEnabled(false);
    m_btNext = new QPushButton(tr("&Next >>"), this);
    m_btNext->setObjectName(QStringLiteral("btNext"));
    m_btCancel = new QPushButton(tr("&Close"), this);
    m_btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addStretch(1);
    buttons->addWidget(m_btBack);
    buttons->addWidget(m_btNext);
    buttons->addWidget(m_btCancel);
    layout->addLayout(buttons);

    connect(m_btNext, &QPushButton::clicked, this, &TYouTubeForm::onNext);
    connect(m_btBack, &QPushButton::clicked, this, &TYouTubeForm::onBack);
    connect(m_btCancel, &QPushButton::clicked, this, &TYouTubeForm::onCancel);
    connect(browse, &QToolButton::clicked, this, &TYouTubeForm::onBrowse);
    connect(m_btRememberMe, &QToolButton::toggled, this, &TYouTubeForm::updateLoginPanel);
    connect(urlCopy, &QToolButton::clicked, this, [this] { copyText(m_edUrl->text()); });
    connect(codeCopy, &QToolButton::clicked, this, [this] { copyText(m_edCode->text()); });
    connect(launch, &QToolButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl(m_edUrl->text())); });
    connect(m_memoDescription, &QPlainTextEdit::textChanged, this, [this] {
        // At most 500 characters, as the other edits.
        const QString text = m_memoDescription->toPlainText();
        if (text.size() > kMaxText) {
            // setPlainText would emit textChanged again and re-enter this handler, so signals are
            // blocked for the change. It also puts the cursor at the start, hence the move to the
            // end: after pasting 620 characters the first 500 remain and typing goes on behind
            // them.
            QSignalBlocker block(m_memoDescription);
            m_memoDescription->setPlainText(text.left(kMaxText));
            m_memoDescription->moveCursor(QTextCursor::End);
        }
    });

    // FormCreate.
    copyInputVideo(arguments);
    m_pages->setCurrentIndex(InputPage);
    m_edUserName->setText(QString::fromStdString(m_settings.email()));
    // The password edit is filled just when the user asked to be remembered; otherwise it starts
    // empty and validateInput demands it.
    if (m_settings.remember()) {
        m_edPassword->setText(QString::fromStdString(m_settings.password()));
        m_btRememberMe->setChecked(true);
    }
    // setChecked emits toggled only on a change, so with Remember Me off nothing has laid out the
    // panel yet.
    updateLoginPanel();
    m_edTags->setText(m_defaultText);
    m_memoDescription->setPlainText(m_defaultText);
    m_edTitle->setText(m_defaultText);
    const int category = m_cbCategory->findText(QString::fromStdString(m_settings.category()));
    // findText gives -1 for a category that is not in the list, such as an empty one.
    m_cbCategory->setCurrentIndex(category >= 0 ? category : videoCategories().indexOf("Tech"));
}

// The order matters. The worker goes first, then the copier is joined, because destroying a
// joinable std::thread ends the program and because the copier may still be writing into the
// folder released last. storeSettings reads the edits and the current page, so it has to run here,
// while the child widgets still exist.
TYouTubeForm::~TYouTubeForm() {
    m_worker.reset();
    if (m_copier.joinable())
        m_copier.join();
    storeSettings();
    m_copyFolder.release(); // the private copy and its folder
}

int TYouTubeForm::page() const {
    return m_pages->currentIndex();
}

// ---- The video --------------------------------------------------------------

void TYouTubeForm::setVideo(const std::filesystem::path& file) {
    m_video = file;
    // A path that is not a file clears both the edit and the default text, which makes
    // validateInput refuse the page. completeBaseName drops just the last suffix: "trip.final.avi"
    // gives "trip.final" as title, tags and description.
    const QFileInfo info(QString::fromStdString(file.string()));
    if (info.isFile()) {
        m_edFile->setText(info.absoluteFilePath());
        m_defaultText = info.completeBaseName();
    } else {
        m_edFile->clear();
        m_defaultText.clear();
    }
}

void TYouTubeForm::copyInputVideo(const QStringList& arguments) {
    // Only the first argument is looked at. Without one, or when it is not a file, the file row
    // stays visible so that the user can browse.
    const QFileInfo given(arguments.isEmpty() ? QString() : arguments.first());
    if (!given.isFile()) {
        setVideo({});
        return;
    }
    const std::filesystem::path original = given.absoluteFilePath().toStdString();
    // Set from the original first, so the edit and the default text come from the user's file. The
    // copy is later put into m_video directly, not through setVideo, and the form goes on showing
    // the original path.
    setVideo(original);
    m_pFile->hide();
    // A private folder of this run (mode 0700, a name nobody can guess);
    // when it cannot be made the file is sent from where it is.
    InstanceFolder::clearDeadInstances(temporaryBase(), kProgram);
    // Returning here leaves m_video on the original and Next as it was.
    if (!m_copyFolder.create(temporaryBase(), kProgram))
        return;
    const std::filesystem::path copy = m_copyFolder.path() / original.filename();
    // A long copy does not hold up the window; Next waits for it.
    m_copyDone = false;
    m_btNext->setEnabled(false);
    m_btNext->setToolTip(tr("The video is being prepared."));
    // The paths are captured by value because this function returns while the thread still runs.
    // The error_code overload reports a failed copy through the result; an exception leaving the
    // thread function would end the program.
    m_copier = std::thread([this, original, copy] {
        std::error_code ec;
        const bool copied = std::filesystem::copy_file(
            original, copy, std::filesystem::copy_options::overwrite_existing, ec);
        // Widgets and m_video belong to the form's thread, so the copier posts its result there
        // instead of touching them. Qt drops the posted call if the form is destroyed before it is
        // delivered.
        QMetaObject::invokeMethod(
            this,
            [this, copied, copy] {
                // After a failed copy m_video still names the original, which is then uploaded.
                if (copied)
                    m_video = copy;
                m_copyDone = true;
                m_btNext->setToolTip(QString());
                // On the other pages the state of Next is decided by onNext and updateFromWorker.
                if (page() == InputPage)
                    m_btNext->setEnabled(true);
            },
            Qt::QueuedConnection);
    });
}

void TYouTubeForm::onBrowse() {
    const QString file = m_pickFile ? m_pickFile() : QString();
    // A cancelled dialog keeps the earlier file and the texts already typed.
    if (file.isEmpty())
        return;
    setVideo(file.toStdString());
    // A new file replaces the title, tags and description, including what the user typed. The
    // category goes back to the saved one, or stays as it is when the saved one is not in the
    // list.
    m_edTags->setText(m_defaultText);
    m_memoDescription->setPlainText(m_defaultText);
    m_edTitle->setText(m_defaultText);
    const int category = m_cbCategory->findText(QString::fromStdString(m_settings.category()));
    if (category >= 0)
        m_cbCategory->setCurrentIndex(category);
}

// ---- Input ------------------------------------------------------------------

void TYouTubeForm::updateLoginPanel() {
    // Hiding the login fields does not clear them: validateInput and onNext still read the user
    // name and password from the hidden edits. The label takes its text from the edit at each
    // switch.
    const bool remembered = m_btRememberMe->isChecked();
    m_pLogin->setVisible(!remembered);
    m_pTop->setFixedHeight(remembered ? 38 : 66);
    m_lbUserName->setText(m_edUserName->text());
    m_lbUserName->setVisible(remembered);
}

// The loop stops at the first empty edit, so those after it keep their earlier colours: with both
// the file and the title empty, just the file edit turns red. In the result the description comes
// first, because && would skip its check and its colouring once ok is false.
bool TYouTubeForm::validateInput() {
    bool ok = true;
    for (QWidget* edit :
         std::initializer_list<QWidget*>{m_edFile, m_edUserName, m_edPassword, m_edTitle, m_edTags})
        if (!checkEditNotEmpty(edit)) {
            ok = false;
            break;
        }
    // The description is checked in every case.
    return checkEditNotEmpty(m_memoDescription) && ok;
}

// ---- Navigation -------------------------------------------------------------

void TYouTubeForm::onNext() {
    switch (page()) {
    case InputPage: {
        // While the copy runs, m_video is still going to change, so an upload must not start yet.
        if (!m_copyDone || !validateInput())
            return;
        m_pages->setCurrentIndex(ProgressPage);
        m_btBack->setEnabled(false);
        m_btNext->setEnabled(false);
        m_lbLog->setText(tr("Loggin in..."));
        m_lbLog->show();
        // After a failure and Back, an earlier worker may still be here; it is dropped before the
        // next is made. The shown revision belonged to it, and a leftover value equal to one of
        // the new worker's would make updateFromWorker skip that state.
        m_worker.reset();
        m_shownRevision = 0;
        // The texts are read here on the form's thread, so the worker is handed plain values and
        // no widgets.
        UploadInput input;
        input.email = m_edUserName->text().trimmed();
        input.password = m_edPassword->text().trimmed();
        input.title = m_edTitle->text().trimmed();
        input.tags = m_edTags->text().trimmed();
        input.description = m_memoDescription->toPlainText().trimmed();
        input.category = m_cbCategory->currentText().trimmed();
        input.video = m_video;
        m_worker = std::make_unique<UploadWorker>(
            m_service, input,
            [this] {
                // Queued, so updateFromWorker runs from the form's event loop, whichever thread
                // makes the callback.
                QMetaObject::invokeMethod(this, &TYouTubeForm::updateFromWorker,
                                          Qt::QueuedConnection);
            },
            m_boundary);
        m_worker->start();
        break;
    }
    case ProgressPage:
        m_pages->setCurrentIndex(ResultPage);
        // Next takes over the role of Close. The Close button is hidden but stays enabled, and
        // closeEvent relies on that to let the window's own close button work on this page.
        m_btCancel->hide();
        m_btBack->hide();
        m_btNext->setEnabled(true);
        m_btNext->setText(tr("&Close"));
        break;
    case ResultPage:
        // Lets closeEvent accept at once without going through stopWork.
        m_mayClose = true;
        close();
        break;
    }
}

void TYouTubeForm::onBack() {
    // updateFromWorker enables Back after a failure. The fields keep their contents, so the user
    // can correct them and Next starts a new worker.
    if (page() != ProgressPage)
        return;
    m_pages->setCurrentIndex(InputPage);
    m_btBack->setEnabled(false);
    m_btNext->setEnabled(true);
}

// Prepares the form for closing and blocks until a running upload has ended. terminate has to come
// before wait, or the window would hang for the rest of the upload. The button is disabled first
// and m_mayClose is set last, so a close request in between is ignored by closeEvent.
void TYouTubeForm::stopWork() {
    m_btCancel->setEnabled(false);
    if (page() == ProgressPage && m_worker) {
        // The running request ends at once; the thread is waited for.
        m_worker->terminate();
        m_worker->wait();
    }
    m_mayClose = true;
}

void TYouTubeForm::onCancel() {
    stopWork();
    close();
}

void TYouTubeForm::closeEvent(QCloseEvent* event) {
    // Closing the window is Close while Close may be used.
    if (!m_mayClose && m_btCancel->isEnabled())
        stopWork();
    if (m_mayClose)
        event->accept();
    else
        event->ignore();
}

// Escape reaches a QDialog as reject, which would by default hide it without a closeEvent. Going
// through close gives Escape the same stop and the same checks as the window's close button.
void TYouTubeForm::reject() {
    close();
}

// ---- Worker -----------------------------------------------------------------

void TYouTubeForm::updateFromWorker() {
    // A queued call can arrive after the worker was dropped or told to stop; its state is then no
    // longer shown.
    if (!m_worker || m_worker->terminated())
        return;
    const UploadState s = m_worker->take();
    if (s.revision == m_shownRevision)
        return; // the thread only ended
    m_shownRevision = s.revision;
    const bool show = s.messagePending && !s.message.isEmpty();
    m_lbLog->setVisible(show);
    if (show) {
        m_lbLog->setText(s.message);
        m_lbLog->setToolTip(s.detail);
        m_lbLog->setStyleSheet(
            s.error ? QStringLiteral("QLabel { background: red; color: white; }")
                    : QStringLiteral("QLabel { background: %1; color: black; }").arg(kLightYellow));
    }
    // A total of 0 would divide by zero, so the bar and its label keep their last state. Otherwise
    // the share is worked out in 64 bits: 3000000 of 12000000 bytes gives 250 of 1000. The min
    // caps the bar should sent exceed total.
    if (s.total > 0) {
        m_progress->setValue(int(std::min<int64_t>(1000, s.sent * 1000 / s.total)));
        m_lbProgress->setText(QString::fromStdString(formatFileSize(s.sent)) + " / " +
                              QString::fromStdString(formatFileSize(s.total)));
        m_lbProgress->show();
    }
    // Back opens after a failure and Next after success; while the upload runs both stay disabled.
    m_btBack->setEnabled(s.failed);
    m_btNext->setEnabled(s.done);
    // The links are filled in before the result page appears. The page check matters because
    // onNext on the result page would close the form.
    if (s.done && page() == ProgressPage) {
        showVideoLinks(s.videoId);
        onNext();
    }
    repaint();
    // Emitted after the widgets show the new state, and not for calls that returned early above.
    emit updated();
}

// Replaces the id inside the texts the edits already hold. The result page offers no way back, so
// this happens once per form, on the templates set by the constructor.
void TYouTubeForm::showVideoLinks(const QString& id) {
    m_edUrl->setText(withVideoId(m_edUrl->text(), id));
    m_edCode->setText(withVideoId(m_edCode->text(), id));
}

void TYouTubeForm::copyText(const QString& text) {
    QApplication::clipboard()->setText(text);
    QApplication::beep();
}

void TYouTubeForm::storeSettings() {
    // Only an upload that succeeded changes the settings.
    if (page() != ResultPage)
        return;
    m_settings.setEmail(m_edUserName->text().left(255).toStdString());
    m_settings.setRemember(m_btRememberMe->isChecked());
    // Without Remember Me an empty password is stored, which overwrites one kept from an earlier
    // run.
    m_settings.setPassword(m_btRememberMe->isChecked() ? m_edPassword->text().toStdString()
                                                       : std::string());
    // Kept as text, which the constructor and onBrowse look up with findText.
    m_settings.setCategory(m_cbCategory->currentText().toStdString());
}

} // namespace sc::uplinker
