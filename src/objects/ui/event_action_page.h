// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"
#include "model/click_action.h"

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace sc {

class TKBase;
class TKCheckbox;
class TKProject;
class TKSlide;

// The text of a mark row of the Go To Scene mark list: "[n] seconds" with
// the seconds rounded to five significant digits and shown with three
// decimals, then " - name" for a named mark.
QString markRowText(int index, double seconds, const std::string& name);

// The action of one event (1 press or pass, 2 error or failure, 3
// roll-over) of a button, click zone or edit box, edited in the "Action"
// popup of its property frame. Every change is written into the event at
// once; fields the chosen action does not use keep their values.
class TEvActionFrame : public TFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 184;
    static constexpr int kHeight = 157;

    // Makes the page in host for the object's event (the previous page is
    // freed) and sizes host to it.
    static TEvActionFrame* showInPopup(TPopupWindow& host, TKBase& object, int event);
    static TEvActionFrame* instance();
    static void freeInstance();

    TKBase& object() const { return *m_object; }
    int event() const { return m_event; }
    const TKClickAction& record() const { return m_record; }

    QComboBox* cbAction = nullptr;
    QLabel* Label2 = nullptr;
    QStackedWidget* pcAction = nullptr;
    QComboBox* cbFrame = nullptr;
    QComboBox* cbmarks = nullptr;
    QLineEdit* edMovie = nullptr;
    QLineEdit* edURL = nullptr;
    QLabel* lbUrlRefused = nullptr;
    QComboBox* cbWindowURL = nullptr;
    QLineEdit* edEmail = nullptr;
    QLineEdit* edExe = nullptr;
    TKCheckbox* ckExe = nullptr;
    QLineEdit* edJavaScript = nullptr;
    QToolButton* btJavaScript = nullptr;
    QWidget* pAttempt = nullptr;
    QComboBox* cbattempt = nullptr;

    // The script shown in edJavaScript (its first line only).
    const std::string& javaScript() const { return m_javaScript; }
    void setJavaScript(const std::string& code);

signals:
    // The event's action was written.
    void actionChanged();

public slots:
    void cbActionChange();
    void cbFrameChange();
    void setObjectProperties();
    void edJavaScriptButtonClick();

private:
    TEvActionFrame(TKBase& object, int event, QWidget* parent);
    void load();
    TKProject* project() const;
    TKSlide* sceneAt(int index) const;
    void showUrlCheck();

    TKBase* m_object;
    int m_event;
    TKClickAction m_record;
    std::string m_javaScript;
    // Mark ids of the rows of cbmarks between "Beginning" and "End of Scene".
    std::vector<int32_t> m_markIds;
};

// The event of the object that its scene edits (1..3), 0 when the scene
// edits none of the object's events.
int editedEventOf(const TKBase& object);

// Makes popup the "Action" popup of a property frame: it opens the page for
// the event that object() edits, calls changed() on every change and
// closed() when the page is freed.
void connectEventActionPopup(TPopupForm* popup, QObject* context, std::function<TKBase*()> object,
                             std::function<void()> changed, std::function<void()> closed);

} // namespace sc
