// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/personalize.h"

#include <QDialog>
#include <array>
#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace sc {

class TAutoFrame;
class TProgramSettings;
class TTextTemplate;

// The "Personalize" dialog: the bulk changes that turn a recording into a
// presentable movie (size, character, intro and end scenes, cursors, player
// controls, automatic objects). It edits the settings only; the new size
// and anchor come back beside them.
class TBulkActionsForm : public QDialog {
    Q_OBJECT

public:
    TBulkActionsForm(int originalWidth, int originalHeight, bool afterRecording,
                     TProgramSettings& settings, QWidget* parent = nullptr);

    // The dialog's choices into the settings and the size; with templates
    // the shared text template follows the chosen language.
    void save(TTextTemplate* templates = nullptr);
    TPersonalizeSize size() const;
    // After a recording: the "Don't show again" choice (kept on Cancel too).
    void saveDontAsk();

    QListWidget* checkList = nullptr;
    QLabel* lbInfo = nullptr;
    QStackedWidget* pageControl = nullptr;
    QPushButton* lbMovieSize = nullptr;
    QComboBox* cbSize = nullptr;
    QSpinBox* edWidth = nullptr;
    QSpinBox* edHeight = nullptr;
    QButtonGroup* anchors = nullptr;
    QComboBox* cbCharacterStyle = nullptr;
    QWidget* pCharacterIntro = nullptr;
    QWidget* pCharacterEnd = nullptr;
    QCheckBox* ckDontAskAgain = nullptr;
    QPushButton* btExport = nullptr;
    TAutoFrame* autoFrame = nullptr;

    // Rows of the check list.
    enum Row {
        kMovie,
        kResize,
        kCharacter,
        kIntro,
        kEnd,
        kCursors,
        kControls,
        kAuto,
        kAutoText,
        kAutoHighlight,
        kAutoInteract,
        kAutoZoom,
        kAutoRotate,
        kAutoAnimate
    };

public slots:
    void checkListClick(int row);
    void checkListChange();
    void cbSizeChange(int index);
    void lbMovieSizeClick();

private:
    struct Flag {
        QCheckBox* box;
        bool (TProgramSettings::*get)() const;
        void (TProgramSettings::*set)(bool);
    };
    struct Text {
        QPlainTextEdit* memo;
        std::string (TProgramSettings::*get)() const;
        bool (TProgramSettings::*set)(std::string_view);
    };
    QCheckBox* flag(QWidget* page, const char* name, const QString& caption,
                    bool (TProgramSettings::*get)() const, void (TProgramSettings::*set)(bool));
    QPlainTextEdit* text(QWidget* page, std::string (TProgramSettings::*get)() const,
                         bool (TProgramSettings::*set)(std::string_view));
    void fillSizeList();
    bool rowChecked(int row) const;

    TProgramSettings& m_settings;
    const int m_width, m_height;
    bool m_loading = true;
    std::vector<TSizeChoice> m_sizes;
    std::vector<Flag> m_flags;
    std::vector<Text> m_texts;
    std::array<QRadioButton*, 3> m_positions{};
};

// Runs the dialog for the project; true when Export was pressed (the
// settings then hold the choices and `size` the new size).
bool executePersonalize(int originalWidth, int originalHeight, bool afterRecording,
                        TPersonalizeSize& size, QWidget* parent = nullptr,
                        TTextTemplate* templates = nullptr);

} // namespace sc
