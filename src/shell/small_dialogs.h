// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QComboBox;
class QSpinBox;

namespace sc {

class TColorBtn;
class THelperFrame;
class TKFlatButton;
class TKProject;
class TKSlide;

// The year the About dialog shows: the current one, never before 2014.
int aboutYear(int currentYear);

// Keeps a window inside the available area of the screen that holds the
// centre of `anchor` (or the window's own screen), so that a dialog never
// opens across two monitors.
void keepOnScreen(QWidget* window, const QWidget* anchor = nullptr);

// Opens an address through the desktop (the maker's pages and the help).
using OpenUrl = std::function<void(const QString& url)>;
OpenUrl& openUrlHook();
void openUrl(const QString& url);
// The user guide's page of that name in the help folder; its contents page
// for a name that has none.
QString helpPageFile(const QString& pageId);
void openHelpPage(const QString& pageId);

class TAboutForm : public QDialog {
    Q_OBJECT

public:
    explicit TAboutForm(QWidget* parent = nullptr);
    static void execute(QWidget* parent = nullptr);

    QLabel* versionLabel() const { return m_version; }
    QLabel* noticeLabel() const { return m_notice; }
    TKFlatButton* okButton() const { return m_ok; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_version = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_homePage = nullptr;
    QLabel* m_helpCenter = nullptr;
    QLabel* m_supportDesk = nullptr;
    TKFlatButton* m_ok = nullptr;
};

// What a new blank movie is made of.
struct BlankMovie {
    QString name;
    int width = 640;
    int height = 480;
    TColor background{0xC08000};
};

// "Create New Movie - Blank Movie": name, size and background colour.
class TBlankForm : public QDialog {
    Q_OBJECT

public:
    // The page starts with the name and the size given.
    TBlankForm(const QString& name, int width, int height, QWidget* parent = nullptr);

    // Runs the dialog; on "Ok" hands the movie to create and answers true.
    static bool execute(const QString& name, int width, int height,
                        const std::function<void(const BlankMovie&)>& create,
                        QWidget* parent = nullptr);

    // The values as "Ok" takes them: the name cleaned (the default name
    // when nothing usable was typed), sizes clamped to 100..2000.
    BlankMovie movie() const;

    THelperFrame* helperFrame() const { return m_helper; }
    QLineEdit* nameEdit() const;
    QComboBox* presets() const;
    QSpinBox* widthBox() const;
    QSpinBox* heightBox() const;
    TColorBtn* backgroundButton() const { return m_background; }
    TKFlatButton* okButton() const { return m_ok; }
    TKFlatButton* cancelButton() const { return m_cancel; }

protected:
    // Enter takes the values, as "Ok" does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    THelperFrame* m_helper = nullptr;
    TColorBtn* m_background = nullptr;
    TKFlatButton* m_ok = nullptr;
    TKFlatButton* m_cancel = nullptr;
    TKFlatButton* m_help = nullptr;
};

// The question before a file of an older format is saved in this one:
// 0 Cancel (also when closed), 1 Save, 2 Save As.
class TCompatibilityForm : public QDialog {
    Q_OBJECT

public:
    explicit TCompatibilityForm(QWidget* parent = nullptr);
    static int execute(QWidget* parent = nullptr);
    // Replaces the running dialog's answer, for tests and scripts.
    static TCompatibilityForm* current();

    QLabel* infoLabel() const { return m_info; }
    void answer(int result);

private:
    QLabel* m_info = nullptr;
};

// The size popup of the status strip: movie, image and design sizes.
class TSlideInfoForm : public QWidget {
    Q_OBJECT

public:
    explicit TSlideInfoForm(QWidget* parent = nullptr);

    // Fills the sizes and puts the popup's left bottom corner at the
    // anchor's left bottom corner.
    void showInfo(const TKProject& project, const TKSlide* slide, const QWidget* anchor);

    QString movieSize() const;
    QString imageSize() const;
    QString designSize() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* m_movie = nullptr;
    QLabel* m_image = nullptr;
    QLabel* m_design = nullptr;
};

} // namespace sc
