// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QWidget>
#include <array>
#include <string>
#include <string_view>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QToolButton;

namespace sc {

class TProgramSettings;
class TTextTemplate;

// The first `count` characters of a UTF-8 text, never cutting one apart.
std::string utf8Prefix(std::string_view text, size_t count);

// The pages of the automatic generators' settings (Auto-Text,
// Auto-Highlight, Auto-Interact, Auto-Zoom, Auto-Rotate, Auto-Animate),
// one shown at a time, and the make-space switch below them. It reads the
// settings when loaded and writes them only when its host accepts.
class TAutoFrame : public QWidget {
    Q_OBJECT

public:
    // Page indexes.
    enum Page { kText, kHighlight, kInteract, kZoom, kRotate, kAnimate, kPageCount };

    // templatesFolder: where the "<name>.ini" text templates are.
    TAutoFrame(TProgramSettings& settings, std::string templatesFolder, QWidget* parent = nullptr);

    void showPage(int page);
    int shownPage() const;
    QString pageCaption(int page) const;
    void loadSettings();
    // Writes every control back; with templates the shared text template
    // is switched to the chosen language.
    void saveSettings(TTextTemplate* templates = nullptr);
    void updateMakeSpacePanel();
    // The hand animations need that object kind; without it the choice is
    // offered disabled.
    void setHandAvailable(bool available);

    QStackedWidget* PageControl = nullptr;
    QWidget* pMakeSpace = nullptr;
    QCheckBox* ckAutoMakeSpace = nullptr;
    // Auto-Text.
    QRadioButton* rbAutoTexAddBalloon = nullptr;
    QRadioButton* rbAutoTextAddText = nullptr;
    // Follow Cursor, Left, Right, Align bottom, Align top (positions 1 to 5).
    std::array<QToolButton*, 5> positionButtons{};
    QWidget* pPositions = nullptr;
    QCheckBox* ckAutoTextTTS = nullptr;
    QCheckBox* ckAutoTextCTC = nullptr;
    QComboBox* cbTextTemplateLanguage = nullptr;
    std::array<QRadioButton*, 4> readerButtons{};
    QLabel* lbWPM = nullptr;
    // Auto-Highlight.
    QRadioButton* rbAutoHighlightAddRectangle = nullptr;
    QRadioButton* rbAutoHighlightAddAnimation = nullptr;
    QDoubleSpinBox* edAutoHighlightDuration = nullptr;
    // Auto-Interact.
    QCheckBox* ckAutoInteractionInstruction = nullptr;
    QPlainTextEdit* memoAutoInteractionInstruction = nullptr;
    QCheckBox* ckAutoInteractionOnSuccess = nullptr;
    QPlainTextEdit* memoAutoInteractionOnSuccessText = nullptr;
    QCheckBox* ckAutoInteractionOnError = nullptr;
    QPlainTextEdit* memoAutoInteractionOnErrorText = nullptr;
    QCheckBox* ckAutoInteractionOnHint = nullptr;
    QPlainTextEdit* memoAutoInteractionOnHintText = nullptr;
    QCheckBox* ckAutoInteractionHandCursor = nullptr;
    QCheckBox* ckAutoInteractionTTS = nullptr;
    // Auto-Zoom.
    QSlider* tkAutoZoomPercent = nullptr;
    QLabel* lbAutoZoomPercent = nullptr;
    QSlider* tkAutoZoomLevel = nullptr;
    QCheckBox* ckAutoZoomScale = nullptr;
    QCheckBox* ckAutoZoomBorder = nullptr;
    // Auto-Rotate.
    QCheckBox* ckAutoRotateX = nullptr;
    QCheckBox* ckAutoRotateY = nullptr;
    QSlider* tkAutoRotateMaxX = nullptr;
    QSlider* tkAutoRotateMaxY = nullptr;
    QLabel* lbAutoRotateMaxX = nullptr;
    QLabel* lbAutoRotateMaxY = nullptr;
    QSlider* tkAutoRotateLevel = nullptr;
    QCheckBox* ckAutoRotateScale = nullptr;
    QCheckBox* ckAutoRotateMirror = nullptr;
    // Auto-Animate.
    QCheckBox* ckAutoAnimateWalk = nullptr;
    QSlider* tkAutoAnimateWalkLevel = nullptr;
    QCheckBox* ckAutoAnimateTTS = nullptr;
    QCheckBox* ckAutoAnimateHead = nullptr;
    QWidget* pCharacterHead = nullptr;
    QSlider* GaugeBarSpeed = nullptr;
    QSlider* GaugeBarFlexibility = nullptr;
    QLabel* lbSpeedValue = nullptr;
    QLabel* lbFlexibilityValue = nullptr;
    QPushButton* btResetSpeed = nullptr;
    QPushButton* btResetFlexibility = nullptr;
    QCheckBox* ckAutoAnimateMimic = nullptr;
    QCheckBox* ckAutoAnimateScale = nullptr;
    QCheckBox* ckAutoAnimationMirror = nullptr;
    // The voice buttons of the three spoken pages.
    std::array<QToolButton*, 3> voiceButtons{};

public slots:
    void rbAutoTextAddTextClick();
    void refreshLabels();

private:
    QWidget* addPage(const char* name, const QString& caption);
    QToolButton* voiceButton(const char* name, QWidget* on);
    void fillVoiceMenu(QMenu* menu);
    void fillTemplateList();

    TProgramSettings& m_settings;
    std::string m_templatesFolder;
    std::array<QString, kPageCount> m_captions;
    QButtonGroup* m_positions = nullptr;
};

// The small dialog around the frame: Ok keeps the settings, Execute keeps
// them and asks for the generator, Cancel keeps nothing.
class TAutoForm : public QDialog {
    Q_OBJECT

public:
    enum Result { kCancel = 0, kOk = 1, kExecute = 2 };

    TAutoForm(TProgramSettings& settings, std::string templatesFolder, int page,
              QWidget* parent = nullptr);

    int autoResult() const { return m_result; }

    TAutoFrame* frame = nullptr;
    QWidget* Panel = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btExecute = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;

private:
    int m_result = kCancel;
};

// Opens the dialog on page 1 to 6 and answers 0 (cancelled), 1 (Ok) or 2
// (Execute); on 1 and 2 the settings hold the choices and the templates
// (when given) the chosen language.
int executeAutoForm(int page, TProgramSettings& settings, const std::string& templatesFolder,
                    TTextTemplate* templates, QWidget* parent = nullptr);

} // namespace sc
