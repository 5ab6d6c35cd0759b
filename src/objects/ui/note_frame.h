// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "objects/note.h"
#include "objects/ui/text_object_frame.h"

#include <QPointer>

class QLineEdit;

namespace sc {

class TColorBtn;
class TToolBtn;

// The property frame of the current note: its name, the style popup (style,
// colour and glyph of the note's kind folder), the start of text editing,
// the click-to-continue, speech and position popups and the text colour.
// Apply-to-all steps copy one note's settings to the project's notes under
// the progress window.
class TNoteFrame : public TTextObjectFrame {
    Q_OBJECT

public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 30;

    explicit TNoteFrame(QWidget* parent = nullptr);
    ~TNoteFrame() override;

    static TNoteFrame* createFor(QWidget* panel, TKNote& note);
    void setNote(TKNote* note);
    TKNote* note() const { return m_note; }

    // Style, colour and glyph to the notes of the same kind.
    static bool applyStyleToAll(TKNote& source);
    // The button on/off, its colours and caption to the notes of the same
    // kind; the band, mode and font to every note; none inside an event.
    static bool applyContinueToAll(TKNote& source);
    static bool applySpeechToAll(TKNote& source);
    static bool applyTextColorToAll(TKNote& source);
    // The last used style of the note's kind (Normal: the style only while
    // the settings remember it), glyph and colour.
    static void rememberStyle(const TKNote& note);

    QLineEdit* edName = nullptr;
    TPopupForm* pfStyle = nullptr;
    TToolBtn* btTextEdit = nullptr;
    QWidget* pCTC = nullptr;
    TPopupForm* pfCTC = nullptr;
    TPopupForm* pfTTS = nullptr;
    TColorBtn* btFontColor = nullptr;
    TPopupForm* pfPosition = nullptr;

public slots:
    void onEdNameChange(const QString& name);
    void onBtTextEditClick();
    void onPfStyleOpen(TPopupWindow* popup);
    void onPfStyleClose(TPopupWindow* popup);
    void onPfCTCOpen(TPopupWindow* popup);
    void onPfCTCClose(TPopupWindow* popup);
    void onPfTTSOpen(TPopupWindow* popup);
    void onPfTTSClose(TPopupWindow* popup);
    void onBtFontColorSelected();

protected:
    void updateGlyphs() override;
    void resetSpeechFrames() override;
    bool applySpeechPass() override;
    bool confirmSpeechPassOfKind() override;
    bool applyTextColorPass() override;

private:
    TKNote* m_note = nullptr;
};

} // namespace sc
