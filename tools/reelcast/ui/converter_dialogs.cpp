// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/ui/converter_dialogs.h"

#include "common/file_utils.h"

#include <QCloseEvent>
#include <QDate>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace sc::reelcast {

// Supplies the converter's small dialogs (encoding progress, the finished video, the about box)
// and the web links the about box shows. Links come from the user's settings, and one that is not
// set stays empty. Files, folders and links the user clicks all go through openWithDesktop. The
// progress dialog differs from the others in that the user cannot close it at will: it passes on a
// wish to cancel and stays up until m_mayClose is set.
ConverterLinks ConverterLinks::load() {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("show-crafter"),
                       QStringLiteral("reelcast"));
    settings.beginGroup(QStringLiteral("Links"));
    ConverterLinks links;
    links.homePage = settings.value(QStringLiteral("HomePage")).toString();
    links.supportPage = settings.value(QStringLiteral("SupportPage")).toString();
    links.forumPage = settings.value(QStringLiteral("ForumPage")).toString();
    links.codecHelpPage = settings.value(QStringLiteral("CodecHelpPage")).toString();
    return links;
}

void openWithDesktop(const QString& fileOrUrl) {
    // fromUserInput takes both a local path and a web address, so callers need not tell them
    // apart. Text it can make nothing of gives an invalid URL, and nothing is opened.
    const QUrl url = QUrl::fromUserInput(fileOrUrl);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

// ---- Progress ---------------------------------------------------------------

TEncodeProgressForm::TEncodeProgressForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("EncodeProgressForm"));
    setWindowTitle(tr("Encoding..."));
    // CustomizeWindowHint turns off the default title bar buttons, and no close button is asked
    // for. closeEvent still has to refuse, since the window system has other ways to close a
    // window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    auto* layout = new QHBoxLayout(this);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("pbconvert"));
    m_bar->setRange(0, 100);
    m_bar->setMinimumWidth(320);
    m_cancel = new QToolButton(this);
    m_cancel->setObjectName(QStringLiteral("btCancel"));
    m_cancel->setText(tr("Cancel"));
    m_cancel->setToolTip(tr("Cancel"));
    layout->addWidget(m_bar, 1);
    layout->addWidget(m_cancel);
    // Disabling the button first lets one request through, and the disabled state also tells
    // reject() that cancelling was already asked for.
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        m_cancel->setEnabled(false);
        emit cancelRequested();
    });
}

// QProgressBar ignores a value outside its range of 0 to 100, so the bar then keeps what it
// showed.
void TEncodeProgressForm::setPercent(int percent) {
    m_bar->setValue(percent);
}

// Replaces QDialog's own handler, which would end in reject(): a close from the window system is
// refused and, unlike Escape, does not ask to cancel.
void TEncodeProgressForm::closeEvent(QCloseEvent* event) {
    if (m_mayClose)
        event->accept();
    else
        event->ignore();
}

// Goes through the button's click so that Escape and the button share one path. A second Escape
// finds the button disabled and does nothing.
void TEncodeProgressForm::reject() {
    // Escape asks to cancel; the dialog stays until the encoder lets it go.
    if (m_mayClose)
        QDialog::reject();
    else if (m_cancel->isEnabled())
        m_cancel->click();
}

// ---- Result -----------------------------------------------------------------

TVideoInfoForm::TVideoInfoForm(const QString& file, QWidget* parent)
    : QDialog(parent), m_file(file) {
    setObjectName(QStringLiteral("VideoInfoForm"));
    setWindowTitle(tr("Information"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("The video file has been successfully created."), this));
    m_size = new QLabel(this);
    m_size->setObjectName(QStringLiteral("lbFileSize"));
    // The size is read once, here, so the file must be complete before the dialog is made.
    m_size->setText(tr("File Size :") +
                    QString::fromStdString(formatFileSize(getFileSize64(file.toStdString()))));
    layout->addWidget(m_size);
    m_path = new QLabel(this);
    m_path->setObjectName(QStringLiteral("lbPath"));
    m_path->setTextFormat(Qt::RichText);
    m_path->setCursor(Qt::PointingHandCursor);
    // Cut in the middle to 380 pixels, so that the start of the path and the file name both stay
    // readable. The cut comes before the escaping: otherwise the markup would be measured too and
    // an entity such as &amp; could be split.
    const QString shown = m_path->fontMetrics().elidedText(file, Qt::ElideMiddle, 380) + ' ';
    // The href is a fixed word; the handler below ignores it and opens the folder of m_file, so
    // the shortened text is never used as a path.
    m_path->setText(QStringLiteral("<a style=\"color: navy\" href=\"folder\">%1</a>")
                        .arg(shown.toHtmlEscaped()));
    m_path->setToolTip(file);
    connect(m_path, &QLabel::linkActivated, this,
            [this] { openWithDesktop(QFileInfo(m_file).absolutePath()); });
    layout->addWidget(m_path);
    // Made without a parent; addLayout below hands it to the dialog's layout.
    auto* buttons = new QHBoxLayout;
    auto* play = new QPushButton(tr("&Play"), this);
    play->setObjectName(QStringLiteral("btPlay"));
    auto* close = new QPushButton(tr("&Close"), this);
    close->setObjectName(QStringLiteral("btClose"));
    buttons->addStretch(1);
    buttons->addWidget(play);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Play also closes the dialog, while the path link leaves it open.
    connect(play, &QPushButton::clicked, this, [this] {
        openWithDesktop(m_file);
        accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// ---- About ------------------------------------------------------------------

TAboutForm::TAboutForm(const QString& version, const ConverterLinks& links, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(tr("About Reelcast"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("<b>Morvek Reelcast Converter</b>"), this);
    layout->addWidget(title);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("lbNotice"));
    m_notice->setText(tr("Copyright (c) %1 Morvek. All rights reserved.")
                          .arg(noticeYear(QDate::currentDate().year())));
    layout->addWidget(m_notice);
    m_version = new QLabel(tr("Version %1").arg(version), this);
    m_version->setObjectName(QStringLiteral("lbVersion"));
    layout->addWidget(m_version);
    // Adds one link row below those already there, so the order of the calls is the order on
    // screen.
    auto link = [&](const char* name, const QString& caption, const QString& url) {
        // A page that is not set gets no row at all, rather than a dead link.
        if (url.isEmpty())
            return;
        auto* label = new QLabel(
            QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), caption), this);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::RichText);
        // The label hands its href to this handler, as QLabel does not open links itself by
        // default. The handler captures nothing, so it does not depend on the constructor's
        // locals, which are gone when a link is clicked.
        connect(label, &QLabel::linkActivated, this,
                [](const QString& to) { openWithDesktop(to); });
        layout->addWidget(label);
    };
    link("lbHomePage", links.homePage, links.homePage);
    link("lbSupportDesk", tr("Morvek Support Desk"), links.supportPage);
    link("lbOnlineForum", tr("Morvek Online Forums"), links.forumPage);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("btOK"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

} // namespace sc::reelcast
