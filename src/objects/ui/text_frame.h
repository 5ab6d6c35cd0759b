// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"
#include "objects/text_object.h"

#include <QPointer>

class QLineEdit;

namespace sc {

class TBalloonSpeechPage;
class TColorBtn;
class TToolBtn;

// The property frame of the current text: its name, the start of text
// editing, the background-box popup, the text and outline colours, the
// speech and position popups. Apply-to-all steps copy one text's box,
// colours or speech to every text of the project under the progress window.
class TTextFrame : public QWidget {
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

signals:
    void projectModified();
    void timelineRefreshRequested();
    void thumbnailsChanged();

public slots:
    void onEdNameChange(const QString& name);
    void onBtTextEditClick();
    void onPfBackOpen(TPopupWindow* popup);
    void onPfBackClose(TPopupWindow* popup);
    void onBtFontColorSelected();
    void onBtOutlineColorSelected();
    void onPfTTSOpen(TPopupWindow* popup);
    void onPfTTSClose(TPopupWindow* popup);

private:
    void updateGlyphs();
    void markModified();
    void refreshThumbnails();
    void repaintCanvas();

    TKText* m_text = nullptr;
    QPointer<TBalloonSpeechPage> m_speechPage;
    QPointer<QWidget> m_positionPage;
    bool m_loading = false;
};

} // namespace sc
