// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/program_settings.h"

#include <QDialog>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;

namespace sc {

class TColorBtn;

// The style folders of a kind, as the Defaults page lists them: sorted, the
// first letter of longer names in upper case, "Glyphs" left out, "Custom"
// added when asked.
QStringList fillStyleList(const std::string& folder, bool withCustom);

// "Preferences": the settings the user changes directly. Nothing is stored
// until "Ok".
class TConfigForm : public QDialog {
    Q_OBJECT

public:
    // `voices`: the installed speech voices; `languages`: the installed
    // spelling dictionaries.
    TConfigForm(TProgramSettings& settings, std::vector<std::string> voices,
                std::vector<std::string> languages, QWidget* parent = nullptr);

    // Shows the dialog over the program's settings; true when confirmed.
    static bool execute(QWidget* parent = nullptr);

    // Stores every control into the settings (what "Ok" does).
    void store();
    void selectPage(int page);
    int currentPage() const;

    // ---- controls, for the tests ----
    QComboBox* gridSizeBox() const { return m_gridSize; }
    QComboBox* fontSizeBox() const { return m_fontSize; }
    QComboBox* voiceBox() const { return m_voices; }
    QSlider* volumeBar() const { return m_volume; }
    QLabel* wordsPerMinuteLabel() const { return m_wpm; }
    QRadioButton* readerButton(int index) const { return m_readers[size_t(index)]; }
    QComboBox* languageBox() const { return m_language; }
    QComboBox* styleBox(int index) const { return m_styles[size_t(index)]; }
    // The confirmation boxes with the questions they ask.
    const std::vector<std::pair<QCheckBox*, DontAsk>>& questionBoxes() const { return m_questions; }
    QPushButton* okButton() const { return m_ok; }

private:
    QWidget* generalPage();
    QWidget* autoCalculatePage();
    QWidget* speechPage();
    QWidget* questionsPage();
    QWidget* defaultsPage();
    void setReadingSpeed(int wordsPerMinute);

    TProgramSettings& m_settings;
    std::vector<std::string> m_voiceNames;
    std::vector<std::string> m_languageNames;
    QListWidget* m_pageList = nullptr;
    QStackedWidget* m_pages = nullptr;
    QCheckBox* m_checkForUpdate = nullptr;
    QCheckBox* m_personalize = nullptr;
    QCheckBox* m_gridVisible = nullptr;
    QComboBox* m_gridSize = nullptr;
    QCheckBox* m_gridSnap = nullptr;
    TColorBtn* m_gridColour = nullptr;
    QCheckBox* m_pin = nullptr;
    QCheckBox* m_inPlaceEditor = nullptr;
    QComboBox* m_language = nullptr;
    QCheckBox* m_autoSize = nullptr;
    QCheckBox* m_autoTime = nullptr;
    QWidget* m_autoTimePanel = nullptr;
    std::vector<QRadioButton*> m_readers;
    QLabel* m_wpm = nullptr;
    int m_wordsPerMinute = 200;
    QComboBox* m_voices = nullptr;
    QSlider* m_volume = nullptr;
    QLabel* m_volumeLabel = nullptr;
    std::vector<std::pair<QCheckBox*, DontAsk>> m_questions;
    QComboBox* m_fontName = nullptr;
    QComboBox* m_fontSize = nullptr;
    TColorBtn* m_fontColour = nullptr;
    QComboBox* m_sceneTime = nullptr;
    QComboBox* m_objectTime = nullptr;
    // Balloon, note, edit box and button styles.
    std::vector<QComboBox*> m_styles;
    QCheckBox* m_rememberStyle = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace sc
