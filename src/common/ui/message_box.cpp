// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/message_box.h"

#include "common/common_unit.h"
#include "common/ui/check_controls.h"
#include "common/ui/control_glyphs.h"
#include "common/ui/dialog_style.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>

namespace sc {

namespace {

// Shows modal message boxes and information forms and lets the user have them skipped later. One
// code for the button set decides the captions, the results, what closing means and which answer
// is the affirmative one. The static functions build the dialog on the stack, record it as the
// current one, run it and then put the previous one back, so boxes can nest. A remembered answer
// is a single byte: 0 asks again, while other values are answered without a box.
const QString kBoxCaption = QStringLiteral("Morvek Show Crafter");

// A QPointer turns null by itself when its dialog is destroyed, so current() cannot return a box
// that has gone.
QPointer<TMessageBoxEx>& currentBox() {
    static QPointer<TMessageBoxEx> box;
    return box;
}

QPointer<TInfoForm>& currentInfo() {
    static QPointer<TInfoForm> form;
    return form;
}

QFrame* addRule(QWidget* parent, int x, int y, int width) {
    auto* rule = new QFrame(parent);
    rule->setGeometry(x, y, width, 1);
    QPalette p = rule->palette();
    p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    rule->setPalette(p);
    // A plain child widget does not paint its Window colour unless this is set; the line would
    // stay invisible.
    rule->setAutoFillBackground(true);
    return rule;
}

// Returns the glyph and also sets picture, the number kept for the icon. Unknown codes count as
// information.
ControlGlyph iconGlyph(int icon, int& picture) {
    switch (icon) {
    case kMbIconError:
        picture = 2;
        return ControlGlyph::MessageError;
    case kMbIconQuestion:
        picture = 1;
        return ControlGlyph::MessageQuestion;
    case kMbIconWarning:
        picture = 3;
        return ControlGlyph::MessageWarning;
    default:
        picture = 0;
        return ControlGlyph::MessageInformation;
    }
}

} // namespace

// The order is from right to left: the first entry becomes the rightmost button. No set has more
// than three entries, the number of buttons the box creates. An unknown code gives an empty set.
std::vector<MessageBoxButton> messageBoxButtons(int buttons) {
    switch (buttons) {
    case kMbOk:
        return {{"OK", kIdOk}};
    case kMbOkCancel:
        return {{"OK", kIdOk}, {"Cancel", kIdCancel}};
    case kMbAbortRetryIgnore:
        return {{"Ignore", kIdIgnore}, {"Retry", kIdRetry}, {"Abort", kIdAbort}};
    case kMbYesNoCancel:
        return {{"Cancel", kIdCancel}, {"No", kIdNo}, {"Yes", kIdYes}};
    case kMbYesNo:
        return {{"No", kIdNo}, {"Yes", kIdYes}};
    case kMbRetryCancel:
        return {{"Cancel", kIdCancel}, {"Retry", kIdRetry}};
    case kMbCancelContinue:
        return {{"Cancel", kIdCancel}, {"Continue", kIdContinue}};
    case kMbHelp:
        return {{"Help", kIdHelp}, {"OK", kIdOk}};
    default:
        return {};
    }
}

// The result when the box is closed without a button. For each known set it is the result of one
// of its own buttons; Yes/No, which has no Cancel, answers No.
int messageBoxCloseResult(int buttons) {
    switch (buttons) {
    case kMbOk:
    case kMbHelp:
        return kIdOk;
    case kMbOkCancel:
    case kMbYesNoCancel:
    case kMbRetryCancel:
        return kIdCancel;
    case kMbAbortRetryIgnore:
        return kIdAbort;
    case kMbYesNo:
        return kIdNo;
    case kMbCancelContinue:
        return kIdContinue;
    default:
        return kIdNone;
    }
}

int messageBoxAffirmativeResult(int buttons) {
    switch (buttons) {
    case kMbOk:
    case kMbOkCancel:
    case kMbHelp:
        return kIdOk;
    case kMbAbortRetryIgnore:
    case kMbRetryCancel:
        return kIdRetry;
    case kMbYesNoCancel:
    case kMbYesNo:
        return kIdYes;
    case kMbCancelContinue:
        return kIdContinue;
    default:
        return kIdNone;
    }
}

// Reads a remembered byte back into a result. 0 and 1 mean the affirmative answer; another value
// counts if the set can give it. A stored kIdNo is returned for a Yes/No box, but for OK/Cancel it
// does not fit and kIdOk comes back.
int storedDontAskAnswer(int buttons, uint8_t dontAsk) {
    if (dontAsk == 0 || dontAsk == 1)
        return messageBoxAffirmativeResult(buttons);
    for (const MessageBoxButton& b : messageBoxButtons(buttons))
        if (b.result == dontAsk)
            return dontAsk;
    if (messageBoxCloseResult(buttons) == dontAsk)
        return dontAsk;
    return messageBoxAffirmativeResult(buttons);
}

// The counterpart of storedDontAskAnswer: the affirmative result is stored as 1, another as its
// own number. Results must fit into a byte to survive.
uint8_t dontAskValueFor(int buttons, int result) {
    if (result == messageBoxAffirmativeResult(buttons))
        return 1;
    return uint8_t(result);
}

// ---- TMessageBoxEx ----------------------------------------------------------

TMessageBoxEx::TMessageBoxEx(const QString& text, int buttons, int icon, bool withDontAsk,
                             QWidget* parent)
    : QDialog(parent), m_buttons(buttons) {
    setWindowTitle(kBoxCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    resize(418, 202);

    m_image = new QLabel(this);
    m_image->setGeometry(15, 18, 40, 40);
    // iconGlyph also fills m_picture here.
    m_image->setPixmap(QPixmap::fromImage(controlGlyph(iconGlyph(icon, m_picture))));

    m_text = new QLabel(text, this);
    m_text->setGeometry(72, 17, 329, 92);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Keeps Qt from reading the message as rich text, so markup characters in it appear as typed.
    m_text->setTextFormat(Qt::PlainText);

    m_dontAsk = new TKCheckbox(this);
    m_dontAsk->setGeometry(14, 123, 119, 15);
    m_dontAsk->setCaption(QStringLiteral("Don't show again"));
    m_dontAsk->setVisible(withDontAsk);

    m_confirm = new QLabel(
        QStringLiteral("Go to Preferences/Confirmation messages to see this dialog again."), this);
    m_confirm->setGeometry(29, 139, 319, 13);
    m_confirm->hide();
    // The hint on how to get the box back shows only while the check box is ticked.
    connect(m_dontAsk, &TKCheckbox::clicked, this,
            [this] { m_confirm->setVisible(m_dontAsk->checked()); });

    addRule(this, 150, 162, 259);
    // From right to left, 80 apart: 78 for the button and a gap of 2.
    const int xs[3] = {331, 251, 171};
    const std::vector<MessageBoxButton> set = messageBoxButtons(buttons);
    for (int i = 0; i < 3; ++i) {
        m_button[i] = new TKFlatButton(this);
        m_button[i]->setGeometry(xs[i], 170, 78, 25);
        // All three buttons exist in each box; those beyond the set stay hidden and get no result.
        // Code that looks for a button must therefore skip the hidden ones.
        m_button[i]->hide();
        if (size_t(i) < set.size()) {
            m_button[i]->setCaption(set[size_t(i)].caption);
            m_button[i]->setTag(set[size_t(i)].result);
            m_button[i]->show();
        }
        // A copy for the lambda, so each button reports itself.
        TKFlatButton* b = m_button[i];
        connect(b, &TKFlatButton::clicked, this, [this, b] { pressButton(b); });
    }
    // Set beforehand, so that a result exists even if neither a button nor reject() ends the box.
    m_result = messageBoxCloseResult(buttons);
    styleDialogForm(this, false);
}

TMessageBoxEx::~TMessageBoxEx() = default;

TMessageBoxEx* TMessageBoxEx::current() {
    return currentBox().data();
}

TKFlatButton* TMessageBoxEx::button(int index) const {
    return index >= 0 && index < 3 ? m_button[index] : nullptr;
}

TKFlatButton* TMessageBoxEx::buttonWithResult(int result) const {
    for (TKFlatButton* b : m_button)
        if (!b->isHidden() && b->tag() == result)
            return b;
    return nullptr;
}

void TMessageBoxEx::pressButton(TKFlatButton* button) {
    if (!button || button->isHidden())
        return;
    m_result = button->tag();
    // Accepted for every button, Cancel included. The answer lies in m_result, not in what exec()
    // returns.
    done(QDialog::Accepted);
}

void TMessageBoxEx::reject() {
    // The close box and Escape.
    m_result = messageBoxCloseResult(m_buttons);
    QDialog::reject();
}

void TMessageBoxEx::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The leftmost button is the default one.
        for (int i = 2; i >= 0; --i)
            if (!m_button[i]->isHidden()) {
                pressButton(m_button[i]);
                return;
            }
        return;
    }
    QDialog::keyPressEvent(event);
}

int TMessageBoxEx::show(const QString& text, int buttons, int icon) {
    TMessageBoxEx box(text, buttons, icon, false);
    // Kept as a QPointer, so if the outer box is destroyed while this one runs, null is put back
    // and not a dangling pointer.
    QPointer<TMessageBoxEx> previous = currentBox();
    currentBox() = &box;
    box.exec();
    currentBox() = previous;
    return box.resultCode();
}

int TMessageBoxEx::showWithDontAsk(const QString& text, int buttons, int icon, uint8_t& dontAsk) {
    // A remembered answer is returned at once, with no box and with the byte unchanged.
    if (dontAsk != 0)
        return storedDontAskAnswer(buttons, dontAsk);
    TMessageBoxEx box(text, buttons, icon, true);
    QPointer<TMessageBoxEx> previous = currentBox();
    currentBox() = &box;
    box.exec();
    currentBox() = previous;
    const int result = box.resultCode();
    // Without the tick 0 is written, so the question is asked again next time.
    dontAsk = box.dontAskBox()->checked() ? dontAskValueFor(buttons, result) : 0;
    return result;
}

int TMessageBoxEx::showWithDontAsk(const QString& text, int buttons, int icon, DontAsk question) {
    // The overload changes its argument in place, so the setting goes through a local variable and
    // is written back afterwards, changed or not.
    uint8_t value = programSettings().dontAskValue(question);
    const int result = showWithDontAsk(text, buttons, icon, value);
    programSettings().setDontAskValue(question, value);
    return result;
}

// ---- TInfoForm --------------------------------------------------------------

TInfoForm::TInfoForm(const QString& text, const QString& pictureName, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(kBoxCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    resize(331, 239);

    auto* icon = new QLabel(this);
    icon->setGeometry(13, 12, 30, 30);
    icon->setPixmap(QPixmap::fromImage(controlGlyph(ControlGlyph::Information)));

    auto* info = new QLabel(text, this);
    info->setGeometry(60, 14, 265, 49);
    info->setWordWrap(true);
    info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info->setTextFormat(Qt::PlainText);

    m_picture = new QLabel(this);
    m_picture->setGeometry(0, 70, 331, 10);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->hide();
    if (!pictureName.isEmpty()) {
        const QString file =
            QString::fromStdString(ucommon().helpFolder) + QStringLiteral("Images/") + pictureName;
        QImage image;
        // A missing or unreadable picture is no error: the label stays hidden and the form shows
        // its text alone.
        if (QFileInfo(file).isFile() && image.load(file)) {
            m_picture->setPixmap(QPixmap::fromImage(image));
            // The label starts at 70 and is 10 higher than the image, so images up to 118 pixels
            // high end above the line at 198.
            m_picture->setGeometry(0, 70, 331, image.height() + 10);
            m_picture->show();
        }
    }

    addRule(this, 9, 198, 314);
    m_dontAsk = new TKCheckbox(this);
    m_dontAsk->setGeometry(10, 211, 150, 15);
    m_dontAsk->setCaption(QStringLiteral("Don't show again"));
    m_ok = new TKFlatButton(this);
    m_ok->setGeometry(245, 206, 78, 25);
    m_ok->setCaption(QStringLiteral("Ok"));
    connect(m_ok, &TKFlatButton::clicked, this, &QDialog::accept);
    styleDialogForm(this, false);
}

TInfoForm::~TInfoForm() = default;

TInfoForm* TInfoForm::current() {
    return currentInfo().data();
}

// dontShowAgain works both ways: true on entry skips the form, and otherwise it receives the state
// of the check box.
void TInfoForm::showInfo(const QString& text, const QString& pictureName, bool& dontShowAgain) {
    if (dontShowAgain)
        return;
    TInfoForm form(text, pictureName);
    QPointer<TInfoForm> previous = currentInfo();
    currentInfo() = &form;
    form.exec();
    currentInfo() = previous;
    // Read however the form was closed, so a tick counts after the close box as well as after Ok.
    dontShowAgain = form.dontAskBox()->checked();
}

} // namespace sc
