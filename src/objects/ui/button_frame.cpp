// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/button_frame.h"

#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/ui/colour_button.h"
#include "common/ui/tool_buttons.h"
#include "model/slide.h"
#include "objects/button.h"
#include "objects/ui/style_list_page.h"

#include <QLineEdit>

namespace sc {

namespace fs = std::filesystem;

namespace {

// The style page acting on a button: style, colour and glyph.
class ButtonTarget : public TLStyleTarget {
public:
    // Lets the shared style page work on a button: the page calls this interface, and each apply
    // method writes straight into the button. Only a reference is kept, so the page must be gone
    // before the button is.
    explicit ButtonTarget(TKButton& button) : m_button(button) {}
    TKBase& object() override { return m_button; }
    QString applyAllCaption() const override { return QStringLiteral("Apply to all buttons"); }
    std::string style() const override { return m_button.style(); }
    void applyStyle(const std::string& style) override { m_button.setStyle(style); }
    TColor color() const override { return m_button.color(); }
    void applyColor(TColor colour) override { m_button.setColor(colour); }
    fs::path colourFolder(const std::string& style) const override {
        // Each style has its own folder below the buttons folder, so the style Simple looks in its
        // subfolder Simple.
        return fs::path(ucommon().buttonsFolder) / style;
    }
    bool hasGlyph() const override { return true; }
    std::string glyph() const override { return m_button.glyph(); }
    void applyGlyph(const std::string& name) override { m_button.setGlyph(name); }

private:
    TKButton& m_button;
};

} // namespace

// Builds the button's controls on top of the common ones of TInteractiveFrame, which supplies
// edName. The closing work of the style popup is in styleClosed; the others are handled in the
// lambdas here.
TButtonFrame::TButtonFrame(QWidget* parent) : TInteractiveFrame("ButtonFrame", 404, parent) {
    edName->setText(QStringLiteral("Button 1"));

    pfStyle = new TPopupForm(this);
    pfStyle->setObjectName(QStringLiteral("pfStyle"));
    pfStyle->setToolTip(tr("Style"));
    pfStyle->setCaption(tr("Simple"));
    pfStyle->setGeometry(202, 3, 100, 24);
    // Each opening makes a new target for the button of that moment and hands its ownership to the
    // page.
    connect(pfStyle, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        if (m_button && popup)
            TLFrame::showFor(*popup, std::make_unique<ButtonTarget>(*m_button), m_button->style(),
                             fs::path(ucommon().buttonsFolder));
    });
    connect(pfStyle, &TPopupForm::formPopupDeactivate, this,
            [this](TPopupWindow*) { styleClosed(); });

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
    btFontColor->setAllObjCaption(tr("Apply to all buttons"));
    btFontColor->setGeometry(360, 3, 40, 24);
    connect(btFontColor, &TColorBtn::colorSelected, this, [this] {
        if (m_loading || !m_button)
            return;
        const TColor colour = btFontColor->selectedColor();
        // The button's own text is recoloured first, so in the run below it already has the colour
        // and is skipped like any other match.
        m_button->setText(setRTFTextColor(colour, m_button->text()));
        if (btFontColor->allObjChecked()) {
            applyToProjectObjects(*m_button, tr("Apply to all buttons"), [&](TKBase& object) {
                auto* other = dynamic_cast<TKButton*>(&object);
                // Compares the colour read from the text, so a button that already shows it keeps
                // its text untouched.
                if (!other || getRTFTextColor(other->text()) == colour)
                    return false;
                other->setText(setRTFTextColor(colour, other->text()));
                return true;
            });
            emit thumbnailsChanged();
        }
        m_button->scene().repaintCanvas();
        markModified();
    });
}

TButtonFrame::~TButtonFrame() {
    // The style page is shared by several kinds of object, so it is freed only when its target is
    // this button. Left open, its target would go on referring to the button after this frame is
    // gone.
    if (TLFrame::instance() && m_button && &TLFrame::instance()->target()->object() == m_button)
        TLFrame::freeInstance();
}

TButtonFrame* TButtonFrame::createFor(QWidget* panel, TKButton& button) {
    // Deletes the panel's old controls immediately, so do not call this from one of their
    // handlers.
    if (panel)
        qDeleteAll(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* frame = new TButtonFrame(panel);
    frame->setButton(&button);
    frame->show();
    return frame;
}

TKBase* TButtonFrame::object() const {
    return m_button;
}

// m_button is set before loadCommon, because object() hands out that pointer. With null, the style
// caption and the text colour keep their last values.
void TButtonFrame::setButton(TKButton* button) {
    m_loading = true;
    m_button = button;
    loadCommon();
    if (button) {
        pfStyle->setCaption(QString::fromStdString(button->style()));
        btFontColor->setSelectedColor(getRTFTextColor(button->text()));
    }
    // Loading ends before updateEventPage, which therefore runs with the handlers active again.
    m_loading = false;
    updateEventPage();
}

// The page has already written style, glyph and colour into the button, so what is left is to
// store them as the last used ones, spread them if asked, and free the page.
void TButtonFrame::styleClosed() {
    TLFrame* page = TLFrame::instance();
    if (!m_button || !page)
        return;
    pfStyle->setCaption(QString::fromStdString(m_button->style()));
    TProgramSettings& settings = programSettings();
    // The setting governs only the style; glyph and colour are stored in either case.
    if (settings.rememberLastStyle())
        settings.setButtonStyle(m_button->style());
    settings.setButtonGlyph(m_button->glyph());
    settings.setButtonColour(m_button->color().value());
    // Read before the page is freed, since the box goes with it. The run itself needs only the
    // button.
    const bool all = page->applyToAll();
    TLFrame::freeInstance();
    if (all) {
        const TKButton& source = *m_button;
        applyToProjectObjects(*m_button, tr("Apply to all buttons"), [&](TKBase& object) {
            auto* other = dynamic_cast<TKButton*>(&object);
            // A button is skipped only if all three values match, which covers the source itself.
            // One that differs just in colour gets all three set again.
            if (!other || (other->style() == source.style() && other->glyph() == source.glyph() &&
                           other->color() == source.color()))
                return false;
            other->setStyle(source.style());
            other->setGlyph(source.glyph());
            other->setColor(source.color());
            return true;
        });
        emit thumbnailsChanged();
    }
    m_button->scene().repaintCanvas();
    // Runs on each close with a button and a page, as no earlier state is kept to compare with.
    markModified();
}

} // namespace sc
