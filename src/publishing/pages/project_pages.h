// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The drop-down pages of the project bar that set how the exported movie
// looks and behaves. Each page is built into its popup when it opens, fills
// its controls from the project while its tag is 1 (change handlers then do
// nothing), writes every change into the project at once, and is freed when
// the popup closes. The size page alone changes nothing itself: the bar reads
// its result when it closes.

#include "common/colour_utils.h"
#include "common/ui/popup_button.h"
#include "platform/error.h"

#include <QString>
#include <QStringList>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;

namespace sc {

class TKProject;
class TMenuBarEditor;
struct TKMenuDocument;
class TShockwaveFlashEx;

// The filter of the picture dialogs of the pages.
QString pagePictureFilter();
// Loads a picture file and keeps it as a compressed bitmap; false when the
// file is no picture or cannot be written.
bool importPagePicture(const QString& source, const std::filesystem::path& target);

// The picture dialog of a page, held open meanwhile; empty when cancelled.
QString askPagePicture(TFrame* page, const QString& folder = QString());
// "View": the picture of a compressed bitmap file in a small window.
void showPagePicture(QWidget* parent, const std::filesystem::path& file, const QString& title);

// The base of the pages: the project it edits and whether it stored
// anything since it opened.
class TProjectPage : public TFrame {
    Q_OBJECT
public:
    TProjectPage(QWidget* parent, TKProject& project) : TFrame(parent), m_project(project) {}
    bool changed() const { return m_changed; }

protected:
    // Change handlers run only outside loading; true when this one may store.
    bool storing() const { return tag() != 1; }
    void markChanged() { m_changed = true; }
    TKProject& m_project;

private:
    bool m_changed = false;
};

// ---- Description -----------------------------------------------------------

class TPDFrame : public TProjectPage {
    Q_OBJECT
public:
    TPDFrame(QWidget* parent, TKProject& project);
    QLineEdit* author() const { return m_author; }
    QLineEdit* company() const { return m_company; }
    QLineEdit* email() const { return m_email; }
    QLineEdit* webSite() const { return m_webSite; }
    QPlainTextEdit* description() const { return m_description; }

private:
    void store();
    QLineEdit* m_author;
    QLineEdit* m_company;
    QLineEdit* m_email;
    QLineEdit* m_webSite;
    QPlainTextEdit* m_description;
};

// ---- Options: preloader, buttons, end of the movie, protections ------------

class TPOFrame : public TProjectPage {
    Q_OBJECT
public:
    TPOFrame(QWidget* parent, TKProject& project);

    QCheckBox* preloader() const { return m_preloader; }
    QSpinBox* preloaderPercent() const { return m_percent; }
    QComboBox* atEndAction() const { return m_atEnd; }
    QLineEdit* atEndParameter() const { return m_paramA; }
    QCheckBox* domainLock() const { return m_domainLock; }
    QLineEdit* domain() const { return m_domain; }
    QComboBox* domainLockAction() const { return m_domainAction; }
    QCheckBox* expiration() const { return m_expire; }
    QDateEdit* expirationDate() const { return m_expireDate; }
    QCheckBox* askPassword() const { return m_password; }
    QComboBox* passwordMethod() const { return m_passwordMethod; }
    QLineEdit* passwordValue() const { return m_passwordValue; }
    QLineEdit* scriptUrl() const { return m_scriptUrl; }
    QCheckBox* askUserName() const { return m_askUser; }
    QRadioButton* getMethod() const { return m_get; }
    // The group of a row as the layout shows it.
    enum Group {
        PreloaderOptions, PreloaderImage, DomainOptions, DomainText, DomainUrl,
        ExpireOptions, ExpireText, ExpireUrl, PasswordMethod, PasswordValue,
        PasswordScript, AtEndParameter, AtEndWindow, AtEndReplay, GroupCount
    };
    bool groupShown(Group group) const;
    // What "Open" does after its dialog: the picture becomes the preloader
    // image.
    bool setPreloaderPicture(const QString& file);
    void removePreloaderPicture();

private:
    void fill();
    void layoutGroups();
    void storeExpiration();
    void storePassword();
    void storeDomainLock();
    void atEndChanged(int action);
    void browse();
    std::filesystem::path preloaderFile() const;

    std::array<QWidget*, GroupCount> m_groups{};
    // The working text of each at-end action while the page is open.
    std::array<QString, 7> m_atEndTexts;
    QCheckBox *m_preloader, *m_playBtn, *m_replayBtn, *m_domainLock, *m_expire, *m_password,
        *m_askUser;
    QSpinBox* m_percent;
    QPushButton *m_imageOpen, *m_imageView, *m_imageRemove;
    QComboBox *m_atEnd, *m_paramB, *m_domainAction, *m_expireAction, *m_passwordMethod;
    QLineEdit *m_paramA, *m_domain, *m_domainText, *m_domainUrl, *m_expireText, *m_expireUrl,
        *m_passwordValue, *m_scriptUrl;
    QLabel* m_paramLabel;
    QToolButton* m_browse;
    QDateEdit* m_expireDate;
    QRadioButton *m_post, *m_get;
};

// ---- Movie size ---------------------------------------------------------------

// The items of the size list for a recorded size: seven presets, the
// recorded size at 100, 80 and 50 %, "Custom".
struct SizeItem {
    QString caption;
    int width = 0;
    int height = 0;
};
std::vector<SizeItem> sizeListItems(int recordedWidth, int recordedHeight);
// The item that fits a size; the last ("Custom") when none does.
int fittingSizeItem(const std::vector<SizeItem>& items, int width, int height);
inline constexpr int kMinMovieSide = 100;
inline constexpr int kMaxMovieSide = 2000;

class TPSFrame : public TProjectPage {
    Q_OBJECT
public:
    TPSFrame(QWidget* parent, TKProject& project);
    // True only when OK was pressed and both sides lie within 100..2000.
    bool getNewSize(int& width, int& height, int& anchor) const;

    QComboBox* sizeList() const { return m_size; }
    QSpinBox* widthEdit() const { return m_width; }
    QSpinBox* heightEdit() const { return m_height; }
    QCheckBox* keepAspect() const { return m_aspect; }
    QToolButton* anchorButton(int tag) const { return m_anchors[size_t(tag)]; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    void takeOriginalSize();
    void takeDesignSize();

private:
    void selectFitting();
    void sizeChosen(int index);
    void sideEdited(bool heightEdited);
    void closePopup(bool accepted);

    std::vector<SizeItem> m_items;
    QComboBox* m_size;
    QSpinBox *m_width, *m_height;
    QCheckBox* m_aspect;
    std::array<QToolButton*, 9> m_anchors{};
    QPushButton *m_ok, *m_cancel;
    int m_anchor = 0;
    bool m_accepted = false;
    bool m_following = false;
};

// ---- Player bar ---------------------------------------------------------------

// The skin names of a player-bar folder: "(none)" first, then every ".swf"
// (any case) that is neither "preloader.swf" nor an enlarged variant (its
// name holds "high"), lower case with a capital first letter, sorted.
QStringList playerBarSkins(const std::filesystem::path& folder);

class TPBFrame : public TProjectPage {
    Q_OBJECT
public:
    TPBFrame(QWidget* parent, TKProject& project);
    ~TPBFrame() override;
    // Whether the pages show the skin in a live player (off where no
    // display runs the player).
    static void setLivePreview(bool on);

    const QStringList& skins() const { return m_skins; }
    QRadioButton* skinButton(int index) const { return m_skinButtons[size_t(index)]; }
    QRadioButton* alignTop() const { return m_top; }
    QCheckBox* enlarge() const { return m_high; }
    TPopupForm* captionButton() const { return m_caption; }
    // The skin movie the preview shows; empty for "(none)".
    QString previewMovie() const { return m_previewFile; }
    QWidget* options() const { return m_options; }
    void setCaptionText(const QString& caption, const QString& url);
    // The "Player Bar" and "Menu Bar" tabs; the last one shown opens again.
    QTabWidget* tabs() const { return m_tabs; }
    TMenuBarEditor* menuBar() const { return m_menuBar; }
    // Writes the menu bar back to "menu.xml" and lets the project measure
    // its height again; marks the page changed when the menu bar changed.
    // False, with `error`, when the file cannot be written.
    Status saveAndClose();

private:
    void styleChosen();
    void updatePreview();
    void openCaption(TPopupWindow* popup);

    QStringList m_skins;
    std::vector<QRadioButton*> m_skinButtons;
    QCheckBox *m_info, *m_fullScreen, *m_high;
    QRadioButton *m_top, *m_bottom;
    TPopupForm* m_caption;
    QWidget* m_options;
    QLabel* m_noBar;
    TShockwaveFlashEx* m_player = nullptr;
    QString m_previewFile;
    QTabWidget* m_tabs;
    TMenuBarEditor* m_menuBar;
    std::filesystem::path m_menuFile;
    // The menu bar as it was read, to tell whether closing changes it.
    std::unique_ptr<TKMenuDocument> m_loadedMenu;
};

// ---- Watermark ----------------------------------------------------------------

// The opacity gauge shows percent; the project keeps 0..255.
int opacityPercent(int stored);
int opacityStored(int percent);

class TPWFrame : public TProjectPage {
    Q_OBJECT
public:
    TPWFrame(QWidget* parent, TKProject& project);

    QToolButton* cornerButton(int corner) const { return m_corners[size_t(corner)]; }
    QSpinBox* offsetX() const { return m_x; }
    QSpinBox* offsetY() const { return m_y; }
    QCheckBox* transparent() const { return m_transparent; }
    QSpinBox* opacity() const { return m_opacity; }
    QLineEdit* url() const { return m_url; }
    QWidget* options() const { return m_options; }
    // What "Open" does after its dialog; and "Remove".
    bool setPicture(const QString& file);
    void removePicture();

private:
    void store();
    void showPictureState();
    std::filesystem::path logoFile() const;

    std::array<QToolButton*, 4> m_corners{};
    QSpinBox *m_x, *m_y, *m_opacity;
    QCheckBox* m_transparent;
    QLineEdit* m_url;
    QWidget* m_options;
    QPushButton *m_view, *m_remove;
    QLabel* m_none;
};

// ---- Background ---------------------------------------------------------------

// The gradient of the preview: row j of h blends colour 1 into colour 2 by
// j x 256 / h.
QImage gradientPreview(TColor colour1, TColor colour2, int width, int height);

class TProjGFrame : public TProjectPage {
    Q_OBJECT
public:
    TProjGFrame(QWidget* parent, TKProject& project);

    QRadioButton* modeButton(int mode) const { return m_modes[size_t(mode)]; }
    QLabel* preview() const { return m_preview; }
    void setColours(TColor solid, TColor gradient1, TColor gradient2);
    // The gradient presets popup of the gradient sheet.
    TPopupForm* presets() const { return m_presets; }
    // What "Gallery" does after its browser: a picture of the gallery
    // folder. False for a file outside it.
    bool chooseGalleryPicture(const std::filesystem::path& file);
    // What "Open" does after its dialog.
    bool setCustomPicture(const QString& file);

private:
    void store();
    void drawPreview();
    void pickColour(int which);
    void openGallery();

    std::array<QRadioButton*, 3> m_modes{};
    std::array<QPushButton*, 3> m_colourButtons{};
    TPopupForm* m_presets = nullptr;
    QWidget* m_sheets[3] = {};
    QLabel* m_preview;
    std::array<TColor, 3> m_colours{};
    std::string m_wallpaper;
};

// What the project bar calls: the pages built into their popups, and what
// closing them reports (true: something changed).
QWidget* showDescriptionPage(TPopupWindow* popup, TKProject& project);
QWidget* showOptionsPage(TPopupWindow* popup, TKProject& project);
QWidget* showSizePage(TPopupWindow* popup, TKProject& project);
QWidget* showPlayerBarPage(TPopupWindow* popup, TKProject& project);
QWidget* showWatermarkPage(TPopupWindow* popup, TKProject& project);
QWidget* showBackgroundPage(TPopupWindow* popup, TKProject& project);
// Closing the player bar page: the menu bar written back; whether anything
// changed.
bool closePlayerBarPage(QWidget* page);
// The size page's result, read before it is freed.
bool sizePageResult(QWidget* page, int& width, int& height, int& anchor);
// Every other page: whether it stored anything.
bool projectPageChanged(QWidget* page);

} // namespace sc
