// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "common/ui/popup_button.h"

#include <QPointer>
#include <QWidget>

namespace sc {

class TBalloonSpeechPage;
class TKBase;
class TKEditableText;

// What the property frames of notes and texts share: the object's name,
// the start of text editing, the speech popup, the colour of the whole
// text, and telling the project and the window of a change. A kind's frame
// supplies its apply-to-all passes and its popup glyphs.
class TTextObjectFrame : public QWidget {
    Q_OBJECT

public:
    explicit TTextObjectFrame(QWidget* parent = nullptr);
    ~TTextObjectFrame() override;

signals:
    void projectModified();
    void timelineRefreshRequested();
    void thumbnailsChanged();

protected:
    void setObject(TKBase* object);
    TKBase* object() const { return m_object; }
    void markModified();
    void refreshThumbnails();
    void repaintCanvas();
    void renameObject(const QString& name);
    void startTextEditing();
    void openSpeechPage(TPopupWindow* popup);
    // Frees the page after the kind's speech pass when its box was checked.
    void closeSpeechPage();
    // The whole text in the colour; with all, the kind's text colour pass.
    void colourText(TColor colour, bool all);

    virtual void updateGlyphs() = 0;
    virtual void resetSpeechFrames() = 0;
    virtual bool applySpeechPass() = 0;
    virtual bool applyTextColorPass() = 0;

    bool m_loading = false;

private:
    TKBase* m_object = nullptr;
    TKEditableText* m_text = nullptr;
    QPointer<TBalloonSpeechPage> m_speechPage;
};

} // namespace sc
