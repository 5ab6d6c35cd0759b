// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/text_object_frame.h"

#include "common/rich_text.h"
#include "model/object_base.h"
#include "objects/editable_text.h"
#include "objects/ui/apply_to_all.h"

namespace sc {

// Carries the edits shared by property frames to the current object, then repaints the scene and
// marks the project modified. The speech page lives from openSpeechPage to closeSpeechPage, and
// its apply-to-all box is read only at the close. Without an object the edits do nothing.
TTextObjectFrame::TTextObjectFrame(QWidget* parent) : QWidget(parent) {}

TTextObjectFrame::~TTextObjectFrame() {
    delete m_speechPage.data();
}

void TTextObjectFrame::setObject(TKBase* object) {
    m_object = object;
    // The cast gives null for an object without editable text; colourText then does nothing, while
    // renaming and speech still work.
    m_text = dynamic_cast<TKEditableText*>(object);
    setEnabled(object != nullptr);
}

void TTextObjectFrame::markModified() {
    if (!m_object)
        return;
    markObjectProjectModified(*m_object);
    emit projectModified();
}

void TTextObjectFrame::refreshThumbnails() {
    if (m_object)
        notifyStaleThumbnails(*m_object);
    emit thumbnailsChanged();
}

void TTextObjectFrame::repaintCanvas() {
    if (m_object)
        m_object->scene().repaintCanvas();
}

void TTextObjectFrame::renameObject(const QString& name) {
    if (m_loading || !m_object)
        return;
    m_object->setName(name.toStdString());
    markModified();
}

void TTextObjectFrame::startTextEditing() {
    if (m_object)
        m_object->setEditing(true);
}

void TTextObjectFrame::openSpeechPage(TPopupWindow* popup) {
    if (!m_object || !popup)
        return;
    // The QPointer reads null if the page was already destroyed elsewhere, so this delete cannot
    // free it twice.
    delete m_speechPage.data();
    m_speechPage = new TTTSFrame();
    popup->hostPage(m_speechPage);
    m_speechPage->load(*m_object);
}

void TTextObjectFrame::closeSpeechPage() {
    if (!m_object || !m_speechPage)
        return;
    resetSpeechFrames();
    m_speechPage->stopTimer();
    // The question is asked only when the box is checked, and a refusal skips only the pass.
    if (m_speechPage->applyToAll() && confirmSpeechPassOfKind())
        applySpeechPass();
    updateGlyphs();
    emit timelineRefreshRequested();
    delete m_speechPage.data();
}

void TTextObjectFrame::colourText(TColor colour, bool all) {
    if (m_loading || !m_text)
        return;
    m_text->setEditableText(setRTFTextColor(colour, m_text->editableText()));
    if (all) {
        applyTextColorPass();
        refreshThumbnails();
    }
    repaintCanvas();
    markModified();
}

} // namespace sc
