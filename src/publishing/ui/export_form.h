// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/project.h"
#include "publishing/server_profiles.h"

#include <QDialog>
#include <array>
#include <map>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTextEdit;

namespace sc {

class TColorBtn;
class TImageHtmlOptions;
class TSizePairEdit;

// One row of the Format page.
struct TKFormatRow {
    const char* caption;
    const char* extension;
    const char* recommended;
    uint8_t format;
    uint8_t videoFormat; // the sub-format of the video rows
};
inline constexpr int kFormatRows = 10;
extern const std::array<TKFormatRow, kFormatRows> kFormatTable;
// Whether this build can make the row's format (its encoder is there).
bool formatRowAvailable(const TKFormatRow& row);

// "Export Options": the output format and its options, and where the
// result goes (a folder, an FTP server, e-mail). Ok and Export store the
// settings in the project and save the FTP profile and the recent
// recipients; Cancel changes nothing.
class TExportForm : public QDialog {
    Q_OBJECT

public:
    TExportForm(TKProject& project, ServerProfiles& profiles, QWidget* parent = nullptr);

    // True when closed with Export (the caller then runs the export).
    static bool execute(TKProject& project, QWidget* parent = nullptr);

    // ---- Format page ----
    void selectFormat(uint8_t format, uint8_t videoFormat);
    uint8_t selectedFormat() const;
    uint8_t selectedVideoFormat() const;
    QRadioButton* formatButton(int row) const { return m_formatButtons[size_t(row)]; }
    QLabel* formatNotice(int row) const { return m_notices[size_t(row)]; }
    QTabWidget* pages() const { return m_pages; }
    // Index of the options page shown for the format (0 Video For Web,
    // 1 Standalone, 2 Video, 3 Image Files and Word Document).
    int optionsPage() const;
    QPushButton* manifestButton() const { return m_manifest; }
    QPushButton* htmlCodeButton() const { return m_htmlCode; }
    // What "HTML Code" does: the page template of the project's page kind in
    // the HTML code editor; the edited text is kept by Ok of this dialog.
    void editHtmlCode();

    // ---- Destination page ----
    QListWidget* destinations() const { return m_destinations; }
    QStackedWidget* destinationSheets() const { return m_destinationSheets; }
    QString locationText() const;
    QComboBox* ftpServer() const { return m_ftpServer; }
    QLineEdit* ftpPort() const { return m_ftpPort; }
    QLineEdit* ftpPath() const { return m_ftpPath; }
    QLineEdit* ftpPassword() const { return m_ftpPassword; }
    QLineEdit* ftpProxyPort() const { return m_ftpProxyPort; }
    QLineEdit* ftpPrefix() const { return m_ftpPrefix; }
    QCheckBox* ftpPlainLogin() const { return m_ftpPlainLogin; }
    QComboBox* recipient() const { return m_recipient; }
    QLineEdit* subject() const { return m_subject; }
    QComboBox* mailMethod() const { return m_mailMethod; }
    QPushButton* smtpButton() const { return m_smtpButton; }
    QCheckBox* exportInFolder() const { return m_exportInFolder; }
    QComboBox* sceneRange() const { return m_sceneRange; }
    QComboBox* objectRange() const { return m_objectRange; }
    TImageHtmlOptions* imageHtml() const { return m_imageHtml; }

    void loadFtpProfile(const QString& server);
    void eraseFtpProfile();
    void testFtpConnection();
    void updateLocation();

    // Ok (false) or Export (true): stores and closes.
    void finish(bool exportNow);
    // Writes the controls into the project.
    void storeSettings();

private:
    QWidget* buildFormatPage();
    QWidget* buildWebPage();
    QWidget* buildStandalonePage();
    QWidget* buildVideoPage();
    QWidget* buildImagesPage();
    QWidget* buildDestinationPage();
    void loadSettings();
    TKFtpInfo ftpRecord() const;
    void fillFtp(const TKFtpInfo& ftp);
    void updateUrlPrefix();
    void chooseRange(QComboBox* combo, int previous);
    void showDestinationSheet(int row);

    TKProject& m_project;
    ServerProfiles& m_profiles;
    TKSmtpInfo m_smtp;
    bool m_smtpPlainLogin = false;
    bool m_prefixFollowsServer = true;
    std::string m_location;

    QTabWidget* m_pages = nullptr;
    QWidget* m_optionsTab = nullptr;
    QStackedWidget* m_optionsStack = nullptr;
    std::array<QRadioButton*, kFormatRows> m_formatButtons{};
    std::array<QLabel*, kFormatRows> m_notices{};

    QLineEdit* m_swfName = nullptr;
    QLabel* m_swfExtension = nullptr;
    QCheckBox* m_withHtml = nullptr;
    QLineEdit* m_htmlName = nullptr;
    QPushButton* m_htmlCode = nullptr;
    // The page templates edited while the dialog is open, by kind.
    std::map<int, std::string> m_editedTemplates;
    QCheckBox* m_lms = nullptr;
    QRadioButton* m_scorm = nullptr;
    QRadioButton* m_aicc = nullptr;
    QCheckBox* m_lmsZip = nullptr;
    QPushButton* m_manifest = nullptr;
    // The page's size: 0 as the movie, 1 fitted to the browser, 2 custom.
    std::array<QRadioButton*, 3> m_htmlSizeModes{};
    TSizePairEdit* m_htmlSize = nullptr;
    TColorBtn* m_htmlColor = nullptr;

    QLineEdit* m_projectorName = nullptr;
    QLineEdit* m_projectorTitle = nullptr;
    QCheckBox* m_projectorFullScreen = nullptr;
    QCheckBox* m_projectorAutorun = nullptr;

    QLineEdit* m_videoName = nullptr;
    QLabel* m_videoExtension = nullptr;
    QCheckBox* m_videoMute = nullptr;
    QCheckBox* m_videoAdjust = nullptr;
    TSizePairEdit* m_videoSize = nullptr;
    TColorBtn* m_videoBackground = nullptr;
    // AVI only: the compressors by name, those this build can encode.
    QWidget* m_aviOptions = nullptr;
    QCheckBox* m_aviCompress = nullptr;
    QComboBox* m_aviVideoCompressor = nullptr;
    QComboBox* m_aviAudioCompressor = nullptr;

    QPushButton* m_formatOptions = nullptr;
    QComboBox* m_sceneRange = nullptr;
    QComboBox* m_objectRange = nullptr;
    QCheckBox* m_includeHidden = nullptr;
    std::vector<int32_t> m_chosenScenes;
    uint32_t m_chosenKinds = 0;
    QStackedWidget* m_imagesStack = nullptr;
    QComboBox* m_imageNaming = nullptr;
    QLineEdit* m_imagePrefix = nullptr;
    TSizePairEdit* m_imageSize = nullptr;
    QComboBox* m_imageFormat = nullptr;
    TImageHtmlOptions* m_imageHtml = nullptr;
    QLineEdit* m_docName = nullptr;
    QComboBox* m_docColumns = nullptr;
    QComboBox* m_docRows = nullptr;
    QCheckBox* m_docFrameName = nullptr;
    QCheckBox* m_docCaptions = nullptr;
    QCheckBox* m_docSceneNotes = nullptr;
    QCheckBox* m_docBlankLines = nullptr;

    QListWidget* m_destinations = nullptr;
    QStackedWidget* m_destinationSheets = nullptr;
    QCheckBox* m_exportInFolder = nullptr;
    QCheckBox* m_summary = nullptr;
    QTextEdit* m_locationView = nullptr;
    QComboBox* m_ftpServer = nullptr;
    QLineEdit* m_ftpPort = nullptr;
    QLineEdit* m_ftpPath = nullptr;
    QLineEdit* m_ftpUser = nullptr;
    QLineEdit* m_ftpPassword = nullptr;
    QLineEdit* m_ftpProxy = nullptr;
    QLineEdit* m_ftpProxyPort = nullptr;
    QLineEdit* m_ftpPrefix = nullptr;
    QCheckBox* m_ftpPassive = nullptr;
    QCheckBox* m_ftpPlainLogin = nullptr;
    QCheckBox* m_ftpClipboard = nullptr;
    QCheckBox* m_ftpOpen = nullptr;
    QComboBox* m_recipient = nullptr;
    QLineEdit* m_subject = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QComboBox* m_mailMethod = nullptr;
    QPushButton* m_smtpButton = nullptr;
    QCheckBox* m_mailZip = nullptr;
};

} // namespace sc
