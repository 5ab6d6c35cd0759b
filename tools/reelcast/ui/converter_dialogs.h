// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace sc::reelcast {

// Web pages the converter links to; each is a setting ([Links] in
// reelcast.ini under the user's configuration folder), empty by default, and
// a link without an address is not offered.
struct ConverterLinks {
    QString homePage;
    QString supportPage;
    QString forumPage;
    QString codecHelpPage;

    static ConverterLinks load();
};

// "Encoding...": a bar and Cancel, which asks the encoding to stop. The
// dialog refuses to close until the encoder lets it (allowClose()).
class TEncodeProgressForm : public QDialog {
    Q_OBJECT

public:
    explicit TEncodeProgressForm(QWidget* parent = nullptr);

    QProgressBar* bar() const { return m_bar; }
    QToolButton* cancelButton() const { return m_cancel; }
    void setPercent(int percent);
    void allowClose() { m_mayClose = true; }

signals:
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QProgressBar* m_bar;
    QToolButton* m_cancel;
    bool m_mayClose = false;
};

// "Information": the video was made; its size and place, Play and Close.
class TVideoInfoForm : public QDialog {
    Q_OBJECT

public:
    explicit TVideoInfoForm(const QString& file, QWidget* parent = nullptr);

private:
    QString m_file;
    QLabel* m_size;
    QLabel* m_path;
};

// The about box: the notice with this year, the version, the links.
class TAboutForm : public QDialog {
    Q_OBJECT

public:
    TAboutForm(const QString& version, const ConverterLinks& links, QWidget* parent = nullptr);

    QLabel* noticeLabel() const { return m_notice; }
    QLabel* versionLabel() const { return m_version; }

    // The year the notice shows: this year, 2014 when the clock says earlier.
    static int noticeYear(int currentYear) { return currentYear < 2014 ? 2014 : currentYear; }

private:
    QLabel* m_notice;
    QLabel* m_version;
};

// Opens a file or a web page with the desktop's program for it.
void openWithDesktop(const QString& fileOrUrl);

} // namespace sc::reelcast
