// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/project.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QListWidget;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace sc {

// The object kinds the image and Word exports can leave out, in the
// chooser's order, with their bits (1 << kind code).
struct TKKindChoice {
    const char* name;
    uint32_t bit;
};
extern const std::array<TKKindChoice, 15> kKindChoices;
uint32_t kindMaskOf(const TKByteSet& kinds);
TKByteSet kindsOfMask(uint32_t mask);

// "Options" of the MP4 formats: quality (1..100, an x264 rate factor),
// size, background and sound. Ok writes the six values.
class TH264OptionsForm : public QDialog {
    Q_OBJECT

public:
    TH264OptionsForm(TKProject& project, QWidget* parent = nullptr);
    static bool execute(TKProject& project, QWidget* parent = nullptr);

    QSlider* quality() const { return m_quality; }
    QCheckBox* adjust() const { return m_adjust; }
    QSpinBox* width() const { return m_width; }
    QSpinBox* height() const { return m_height; }
    QCheckBox* mute() const { return m_mute; }
    void accept() override;

private:
    TKProject& m_project;
    TColor m_background;
    QSlider* m_quality;
    QCheckBox* m_adjust;
    QSpinBox* m_width;
    QSpinBox* m_height;
    QCheckBox* m_mute;
};

// "Flash Options": how the scenes' pictures go into the movie. A change
// drops every scene's cached export pictures.
class TFlashOptionsForm : public QDialog {
    Q_OBJECT

public:
    TFlashOptionsForm(TKProject& project, QWidget* parent = nullptr);
    static bool execute(TKProject& project, QWidget* parent = nullptr);

    QRadioButton* jpeg() const { return m_jpeg; }
    QRadioButton* colours256() const { return m_colours; }
    QSpinBox* jpegQuality() const { return m_jpegQuality; }
    QCheckBox* grayscale() const { return m_grayscale; }
    void accept() override;

private:
    TKProject& m_project;
    QRadioButton* m_jpeg;
    QRadioButton* m_colours;
    QSpinBox* m_jpegQuality;
    QCheckBox* m_grayscale;
};

// The chooser of scenes ("Choose scenes") or object kinds ("Choose
// objects"). Check All and Uncheck All change only the enabled items.
class TRangeForm : public QDialog {
    Q_OBJECT

public:
    // Scenes by name, checked when their number is listed, enabled unless
    // hidden (or hidden ones are included).
    TRangeForm(const TKProject& project, bool includeHidden,
               const std::vector<int32_t>& sceneNumbers, QWidget* parent = nullptr);
    explicit TRangeForm(uint32_t kindMask, QWidget* parent = nullptr);

    static bool chooseScenes(const TKProject& project, bool includeHidden,
                             std::vector<int32_t>& sceneNumbers, QWidget* parent = nullptr);
    static bool chooseObjectKinds(uint32_t& mask, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    void checkAll(bool checked);
    // The checked scenes' numbers in scene order, or the checked kinds' mask.
    std::vector<int32_t> chosenScenes() const;
    uint32_t chosenKinds() const;

private:
    void build(const QString& title);

    std::vector<int32_t> m_numbers;
    QListWidget* m_list = nullptr;
};

// The page of an image-sequence export: "Export HTML File", the page's
// style, its file name and "HTML Code", which edits the style for this
// project. Edited texts reach the working folder on store(), so Cancel of
// the dialog leaves the project as it was.
class TImageHtmlOptions : public QWidget {
    Q_OBJECT

public:
    TImageHtmlOptions(TKProject& project, QWidget* parent = nullptr);

    QCheckBox* withHtml() const { return m_withHtml; }
    QComboBox* style() const { return m_style; }
    QLineEdit* fileName() const { return m_fileName; }
    QPushButton* htmlCode() const { return m_htmlCode; }
    // A style's name as listed: lower case with an upper-case first letter.
    static QString styleCaption(const std::string& style);
    // The chosen style's file name (without extension).
    std::string chosenStyle() const;

    // Fills the controls from the project; the stored style is chosen, else
    // the first.
    void load();
    // Writes the controls and the edited styles into the project; an error
    // when an edited style could not be written.
    Status store();
    // "HTML Code": the chosen style in the HTML code editor.
    void editStyle();

private:
    void updateEnabled();

    TKProject& m_project;
    QCheckBox* m_withHtml;
    QComboBox* m_style;
    QLineEdit* m_fileName;
    QPushButton* m_htmlCode;
    // The styles edited while the dialog is open, by style name.
    std::map<std::string, std::string> m_edited;
};

} // namespace sc
