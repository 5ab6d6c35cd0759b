// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "common/ui/popup_button.h"
#include "objects/spoken_text.h"
#include "objects/ui/apply_to_all.h"
#include "objects/ui/speech_page.h"

#include <QPointer>
#include <QWidget>

namespace sc {

class TKBase;
class TKEditableText;

// How many objects of kind K of the source's project other than the source
// have speech.
template <class K> int othersOfKindWithSpeech(const K& source) {
    TKProject* project = projectOfObject(source);
    if (!project)
        return 0;
    int count = 0;
    for (int i = 0; i < project->slides().count(); ++i)
        for (K* o : objectsOfKind<K>(*project->slides().getItem(i)))
            if (o != &source && o->hasSpeech())
                ++count;
    return count;
}

// Before a speech pass from a source without speech takes the others'
// speech away, the author is asked; true to go on.
template <class K> bool confirmSpeechPass(const K& source) {
    if (source.hasSpeech())
        return true;
    return confirmSpeechRemoval(othersOfKindWithSpeech(source),
                                QString::fromStdString(source.editableKindPlural()));
}

// The speech pass over the objects of kind K of the source's project: each
// other one speaks its own text when the source has speech, else loses its
// speech; the project is modified when any object was reached.
template <class K> bool applySpeechToAllOfKind(K& source, const QString& title) {
    const bool speech = source.hasSpeech();
    bool visited = false;
    const bool done = applyToAllOfKind<K>(
        source, title,
        [&](K& o) {
            o.resetSpeechFrames();
            if (&o == &source)
                return false;
            if (speech)
                return o.generateSpeech(frameSpeechEnvironment());
            const bool had = o.hasSpeech();
            deleteObjectSpeech(o);
            return had;
        },
        true, &visited);
    if (visited)
        if (TKProject* project = projectOfObject(source))
            project->projectModified();
    return done;
}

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
    // Frees the page after the kind's speech pass when its box was checked
    // (and the author agreed where the pass removes speech).
    void closeSpeechPage();
    // The whole text in the colour; with all, the kind's text colour pass.
    void colourText(TColor colour, bool all);

    virtual void updateGlyphs() = 0;
    virtual void resetSpeechFrames() = 0;
    virtual bool applySpeechPass() = 0;
    virtual bool confirmSpeechPassOfKind() = 0;
    virtual bool applyTextColorPass() = 0;

    bool m_loading = false;

private:
    TKBase* m_object = nullptr;
    TKEditableText* m_text = nullptr;
    QPointer<TTTSFrame> m_speechPage;
};

} // namespace sc
