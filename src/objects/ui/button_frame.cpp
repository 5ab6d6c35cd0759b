// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/button_frame.h"

#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/ui/colour_button.h"
#include "common/ui/tool_buttons.h"
#include "model/slide.h"
#include "objects/button.h"
#include "objects/ui/click_zone_frame.h"
#include "objects/ui/event_action_page.h"
#include "objects/ui/object_pages.h"
#include "objects/ui/style_list_page.h"

#include <QLabel>
#include <QLineEdit>

namespace sc {

namespace fs = std::filesystem;

namespace {

// The style page acting on a button: style, colour and glyph.
class ButtonTarget : public TLStyleTarget {
public:
    explicit ButtonTarget(TKButton& button) : m_button(button) {}
    TKBase& object() override { return m_button; }
    QString applyAllCaption() const override { return QStringLiteral("Apply to all buttons"); }
    std::string style() const override { return m_button.style(); }
    void applyStyle(const std::string& style) override { m_button.setStyle(style); }
    TColor color() const override { return m_button.color(); }
    void applyColor(TColor colour) override { m_button.setColor(colour); }
    fs::path colourFolder(const std::string& style) const override {
        return fs::path(ucommon().buttonsFolder) / style;
    }
    bool hasGlyph() const override { return true; }
    std::string glyph() const override { return m_button.glyph(); }
    void applyGlyph(const std::string& name) override { m_button.setGlyph(name); }

private:
    TKButton& m_button;
};

} // namespace

TButtonFrame::TButtonFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ButtonFrame"));
    resize(kWidth, kHeight);

    edName = new QLineEdit(QStringLiteral("Button 1"), this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setGeometry(4, 4, 120, 22);

    pfPosition = new TPopupForm(this);
    pfPosition->setToolTip(tr("Position"));
    pfPosition->setCaption(tr("Position"));
    pfPosition->setButtonEnabled(bool(objectPositionPage().create));
    pfPosition->setGeometry(128, 3, 70, 24);
    connect(pfPosition, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        if (m_button && popup && objectPositionPage().create)
            m_positionPage = objectPositionPage().create(*popup, *m_button);
    });
    connect(pfPosition, &TPopupForm::formPopupDeactivate, this, [this](TPopupWindow*) {
        QWidget* page = m_positionPage.data();
        m_positionPage = nullptr;
        if (page && objectPositionPage().close && objectPositionPage().close(page))
            markModified();
    });

    pfStyle = new TPopupForm(this);
    pfStyle->setObjectName(QStringLiteral("pfStyle"));
    pfStyle->setToolTip(tr("Style"));
    pfStyle->setCaption(tr("Simple"));
    pfStyle->setGeometry(202, 3, 100, 24);
    connect(pfStyle, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        if (m_button && popup)
            TLFrame::showFor(*popup, std::make_unique<ButtonTarget>(*m_button), m_button->style(),
                             fs::path(ucommon().buttonsFolder));
    });
    connect(pfStyle, &TPopupForm::formPopupDeactivate, this, [this](TPopupWindow*) {
        styleClosed();
    });

    btTextEdit = new TToolBtn(this);
    btTextEdit->setObjectName(QStringLiteral("btTextEdit"));
    btTextEdit->setCaption(tr("Text"));
    btTextEdit->setToolTip(tr("Text"));
    btTextEdit->setGeometry(306, 3, 50, 24);
    connect(btTextEdit, &TToolBtn::clicked, this, [this] {
        if (m_button)
            m_button->setEditing(true);
    });

    btFontColor = new TColorBtn(this);
    btFontColor->setToolTip(tr("Text Color"));
    btFontColor->setStyle(TColorBtnStyle::csText);
    btFontColor->setGeometry(360, 3, 40, 24);
    connect(btFontColor, &TColorBtn::colorSelected, this, [this] {
        if (m_loading || !m_button)
            return;
        m_button->setText(setRTFTextColor(btFontColor->selectedColor(), m_button->text()));
        m_button->scene().repaintCanvas();
        markModified();
    });

    Label1 = new QLabel(
        tr("Click an Event button on the TimeLine toolbar below to edit the event actions"), this);
    Label1->setGeometry(404, 0, kWidth - 408, kHeight);
    Label1->setWordWrap(true);

    paction = new QWidget(this);
    paction->setObjectName(QStringLiteral("paction"));
    paction->setGeometry(404, 0, kWidth - 404, kHeight);
    pfAction = new TPopupForm(paction);
    pfAction->setObjectName(QStringLiteral("pfAction"));
    pfAction->setToolTip(tr("On Event"));
    pfAction->setCaption(tr("Action"));
    pfAction->setGeometry(0, 3, 90, 24);
    connectEventActionPopup(
        pfAction, this, [this] { return static_cast<TKBase*>(m_button); },
        [this] { markModified(); }, [this] { updateEventPage(); });
    // The audio list of events comes later.
    pfAudio = new TPopupForm(paction);
    pfAudio->setCaption(tr("Audio"));
    pfAudio->setToolTip(tr("Audio - not available in this version"));
    pfAudio->setButtonEnabled(false);
    pfAudio->setGeometry(94, 3, 56, 24);

    connect(edName, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_loading || !m_button)
            return;
        m_button->setName(text.toStdString());
        emit timelineRefreshRequested();
        markModified();
    });
}

TButtonFrame::~TButtonFrame() {
    if (TLFrame::instance() && m_button && &TLFrame::instance()->target()->object() == m_button)
        TLFrame::freeInstance();
}

TButtonFrame* TButtonFrame::createFor(QWidget* panel, TKButton& button) {
    if (panel)
        qDeleteAll(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* frame = new TButtonFrame(panel);
    frame->setButton(&button);
    frame->show();
    return frame;
}

void TButtonFrame::setButton(TKButton* button) {
    m_loading = true;
    m_button = button;
    setEnabled(button != nullptr);
    if (button) {
        edName->setText(QString::fromStdString(button->name()));
        pfStyle->setCaption(QString::fromStdString(button->style()));
        btFontColor->setSelectedColor(getRTFTextColor(button->text()));
    }
    m_loading = false;
    updateEventPage();
}

void TButtonFrame::updateEventPage() {
    const int e = m_button ? editedEventOf(*m_button) : 0;
    const bool shown = e == kEventSuccess || e == kEventRollOver;
    paction->setVisible(shown);
    Label1->setVisible(!shown);
    if (shown) {
        pfAction->setCaption(actionDisplayName(m_button->event(e).action.code));
        pfAction->update();
    }
}

void TButtonFrame::styleClosed() {
    TLFrame* page = TLFrame::instance();
    if (!m_button || !page)
        return;
    pfStyle->setCaption(QString::fromStdString(m_button->style()));
    TProgramSettings& settings = programSettings();
    if (settings.rememberLastStyle())
        settings.setButtonStyle(m_button->style());
    settings.setButtonGlyph(m_button->glyph());
    settings.setButtonColour(m_button->color().value());
    TLFrame::freeInstance();
    m_button->scene().repaintCanvas();
    markModified();
}

void TButtonFrame::markModified() {
    if (!m_button)
        return;
    if (auto* slide = dynamic_cast<TKSlide*>(&m_button->scene()))
        slide->owner().projectModified();
    emit projectModified();
}

} // namespace sc
