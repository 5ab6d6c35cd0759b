// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "objects/text_object.h"
#include "objects/ui/text_object_frame.h"

#include <QPointer>

class QLineEdit;

namespace sc {

class TColorBtn;
class TToolBtn;

// The property frame of the current text: its name, the start of text
// editing, the background-box popup, the text and outline colours, the
// speech and position popups. Apply-to-all steps copy one text's box,
// colours or speech to every text of the project under the progress window.
class TTextFrame : public TTextObjectFrame {
    Q_OBJECT

public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 30;

    explicit TTextFrame(QWidget* parent = nullptr);
    ~TTextFrame() override;

    // Frees the panel's controls and makes the frame in it for the text.
    static TTextFrame* createFor(QWidget* panel, TKText& text);
    void setText(TKText* text);
    TKText* text() const { return m_text; }

    // The box page's report: the eight values go to the text, which renders;
    // its minimum size follows its margins and the values become the last
    // used ones.
    void applyBox(const TKTextBox& box);

    static bool applyBoxToAll(TKText& source);
    static bool applyTextColorToAll(TKText& source);
    static bool applyOutlineToAll(TKText& source);
    static bool applySpeechToAll(TKText& source);

    QLineEdit* edName = nullptr;
    TToolBtn* btTextEdit = nullptr;
    TPopupForm* pfBack = nullptr;
    TColorBtn* btFontColor = nullptr;
    TColorBtn* btOutlineColor = nullptr;
    TPopupForm* pfTTS = nullptr;
    TPopupForm* pfPosition = nullptr;

public slots:
    void onEdNameChange(const QString& name);
    void onBtTextEditClick();
    void onPfBackOpen(TPopupWindow* popup);
    void onPfBackClose(TPopupWindow* popup);
    void onBtFontColorSelected();
    void onBtOutlineColorSelected();
    void onPfTTSOpen(TPopupWindow* popup);
    void onPfTTSClose(TPopupWindow* popup);

protected:
    void updateGlyphs() override;
    void resetSpeechFrames() override;
    bool applySpeechPass() override;
    bool confirmSpeechPassOfKind() override;
    bool applyTextColorPass() override;

private:
    TKText* m_text = nullptr;
};

} // namespace sc
