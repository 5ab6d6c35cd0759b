// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/program_settings.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

class QLabel;

namespace sc {

class TKCheckbox;
class TKFlatButton;

// Button sets and icons of the message box: the values of the Windows
// message box, plus the box's own Cancel/Continue set.
enum : int {
    kMbOk = 0,
    kMbOkCancel = 1,
    kMbAbortRetryIgnore = 2,
    kMbYesNoCancel = 3,
    kMbYesNo = 4,
    kMbRetryCancel = 5,
    kMbCancelContinue = 16,
    kMbHelp = 0x4000,
};
enum : int {
    kMbIconError = 16,
    kMbIconQuestion = 32,
    kMbIconWarning = 48,
    kMbIconInformation = 64,
};
// Results, as the Windows dialog ids.
enum : int {
    kIdNone = 0,
    kIdOk = 1,
    kIdCancel = 2,
    kIdAbort = 3,
    kIdRetry = 4,
    kIdIgnore = 5,
    kIdYes = 6,
    kIdNo = 7,
    kIdHelp = 9,
    kIdContinue = 11,
};

struct MessageBoxButton {
    QString caption;
    int result = kIdNone;
};

// The buttons of a set from right to left; none for a set outside the table.
std::vector<MessageBoxButton> messageBoxButtons(int buttons);
// The result of closing the box without a button. Abort/Retry/Ignore gives
// Abort, so that closing it cannot be taken for a retry.
int messageBoxCloseResult(int buttons);
// The answer that proceeds: OK, Retry, Yes or Continue; 0 outside the table.
int messageBoxAffirmativeResult(int buttons);

// A stored "Don't show again" answer: 0 asks; 1 gives the set's affirmative
// answer (the form older records have); any other value is the answer the
// user gave when the box was silenced.
int storedDontAskAnswer(int buttons, uint8_t dontAsk);
uint8_t dontAskValueFor(int buttons, int result);

// The program's message box: the Windows button sets and results, drawn
// with the program's own controls, with an optional "Don't show again".
class TMessageBoxEx : public QDialog {
    Q_OBJECT

public:
    TMessageBoxEx(const QString& text, int buttons, int icon, bool withDontAsk,
                  QWidget* parent = nullptr);
    ~TMessageBoxEx() override;

    // Shows the box modally and answers the button's result.
    static int show(const QString& text, int buttons, int icon);
    // With "Don't show again": a set dontAsk answers at once without a box;
    // otherwise, after the box, it holds the answer given when the box was
    // ticked (see storedDontAskAnswer) and 0 when it was not.
    static int showWithDontAsk(const QString& text, int buttons, int icon, uint8_t& dontAsk);
    // The same with one of the settings' switches.
    static int showWithDontAsk(const QString& text, int buttons, int icon, DontAsk question);

    // The box being shown, for the code that drives it; nullptr when none.
    static TMessageBoxEx* current();

    // The answer so far: the close result until a button is pressed.
    int resultCode() const { return m_result; }
    // Button1 (right) .. Button3 (left).
    TKFlatButton* button(int index) const;
    // The visible button with that result; nullptr when none.
    TKFlatButton* buttonWithResult(int result) const;
    TKCheckbox* dontAskBox() const { return m_dontAsk; }
    QLabel* textLabel() const { return m_text; }
    QLabel* confirmLabel() const { return m_confirm; }
    int iconPicture() const { return m_picture; }

public slots:
    // As the user's press of a button.
    void pressButton(TKFlatButton* button);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    int m_buttons = kMbOk;
    int m_result = kIdNone;
    int m_picture = 0;
    QLabel* m_image = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_confirm = nullptr;
    TKCheckbox* m_dontAsk = nullptr;
    TKFlatButton* m_button[3] = {};
};

// The information box shown when a recording starts: a text, an optional
// picture of the help folder and "Don't show again".
class TInfoForm : public QDialog {
    Q_OBJECT

public:
    TInfoForm(const QString& text, const QString& pictureName, QWidget* parent = nullptr);
    ~TInfoForm() override;

    // Nothing when dontShowAgain is set; else shows the box modally and
    // stores the check box's state in dontShowAgain.
    static void showInfo(const QString& text, const QString& pictureName, bool& dontShowAgain);

    static TInfoForm* current();

    TKCheckbox* dontAskBox() const { return m_dontAsk; }
    TKFlatButton* okButton() const { return m_ok; }
    QLabel* pictureLabel() const { return m_picture; }

private:
    QLabel* m_picture = nullptr;
    TKCheckbox* m_dontAsk = nullptr;
    TKFlatButton* m_ok = nullptr;
};

} // namespace sc
