// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "common/ui/popup_button.h"

#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;

namespace sc {

class TColorBtn;
class TKBalloon;
class TKBase;
class TKCheckbox;
class TTTSFrame;
class TKEditableText;
class TKnob;
class TKProject;
class TKSlide;
class TToolBtn;
class Translator;
struct TTSEnvironment;

// The property frame of the current balloon: its name, the style,
// click-to-continue and speech popups, the tail knob, the text colour and
// the start of text editing. Apply-to-all steps copy one balloon's settings
// to every balloon of the project under the progress window.
//
// The main window makes it with createFor(panel, balloon) and shows it in
// the property panel; it stays valid while the balloon is current.
class TBalloonFrame : public QWidget {
    Q_OBJECT

public:
    // Glyphs of the popups.
    enum Glyph {
        kGlyphContinueOff = 0,
        kGlyphContinueOn = 1,
        kGlyphNoSpeech = 2,
        kGlyphSpeech = 3
    };
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 30;

    explicit TBalloonFrame(QWidget* parent = nullptr);
    ~TBalloonFrame() override;

    // Frees the panel's controls and makes the frame in it for the balloon.
    static TBalloonFrame* createFor(QWidget* panel, TKBalloon& balloon);
    // Shows the balloon's values without changing it.
    void setBalloon(TKBalloon* balloon);
    TKBalloon* balloon() const { return m_balloon; }
    // Not owned: the style caption is shown through it. Process-wide, set by
    // the program at start-up.
    static void setDictionary(const Translator* dictionary);

    // The popup glyphs (0 continue off, 1 on, 2 no speech, 3 speech).
    static QImage glyph(int index);

    // The four apply-to-all steps from the source balloon over every
    // balloon of its project, inside the progress window; false when
    // cancelled or when the balloon belongs to no project.
    static bool applyStyleToAll(TKBalloon& source);
    static bool applyContinueToAll(TKBalloon& source);
    static bool applySpeechToAll(TKBalloon& source);
    static bool applyTextColorToAll(TKBalloon& source);
    // Where the speech pages of balloons, notes and texts speak (default:
    // the process-wide synthesizer and the scene's settings).
    static void setSpeechEnvironment(const TTSEnvironment& env);
    static const TTSEnvironment& speechEnvironment();

    QLineEdit* edName = nullptr;
    TPopupForm* pfStyle = nullptr;
    QWidget* pCTC = nullptr;
    TPopupForm* pfCTC = nullptr;
    QWidget* pAngle = nullptr;
    QLabel* lbAngle = nullptr;
    TKnob* knob = nullptr;
    TPopupForm* pfTTS = nullptr;
    TColorBtn* btFontColor = nullptr;
    TToolBtn* btText = nullptr;
    TPopupForm* pfPosition = nullptr;

signals:
    // The project of the balloon changed (also told to the project itself).
    void projectModified();
    // The timeline shows the balloon's pause and speech anew.
    void timelineRefreshRequested();
    // Thumbnails of scenes an apply-to-all step changed must be rendered.
    void thumbnailsChanged();

public slots:
    void onKnobChange(int position);
    void onBtTextEditClick();
    void onEdNameChange(const QString& text);
    void onPfStyleFormPopupActivate(TPopupWindow* popup);
    void onPfStyleFormPopupDeactivate(TPopupWindow* popup);
    void onPfCTCFormPopupActivate(TPopupWindow* popup);
    void onPfCTCFormPopupDeactivate(TPopupWindow* popup);
    void onPfTTSFormPopupActivate(TPopupWindow* popup);
    void onPfTTSFormPopupDeactivate(TPopupWindow* popup);
    void onBtFontColorColorSelected();

private:
    void updateGlyphs();
    void repaintCanvas();
    void markModified();
    void refreshThumbnails();

    // The style settings as the style popup opened.
    struct StyleSnapshot;
    std::unique_ptr<StyleSnapshot> m_styleBefore;
    TKBalloon* m_balloon = nullptr;
    QPointer<TTTSFrame> m_speechPage;
    bool m_loading = false;
};

} // namespace sc
