// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/event_action_page.h"

#include "common/ui/check_controls.h"
#include "common/ui/javascript_editor.h"
#include "model/action_labels.h"
#include "model/object_base.h"
#include "model/project.h"
#include "model/slide.h"
#include "model/timeline_marks.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <cmath>

namespace sc {

namespace {

// Edits the action that an object carries out for one of its events. load fills the controls from
// m_record; after that a change in a control runs setObjectProperties, which copies the controls
// back into m_record, hands it to the object and emits actionChanged, so edits apply at once
// without a confirming step. A tag of 1 holds that write back while load fills the controls or a
// dialog is open. g_page holds the one live page; connectEventActionPopup creates it when its
// popup opens and frees it when the popup closes.
TEvActionFrame* g_page = nullptr;

constexpr int kFrameRate = 30;
constexpr int kPanelTop = 28;
constexpr int kAttemptHeight = 29;

QLabel* label(const QString& text, QWidget* parent, int x, int y, int w = 60) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 16);
    return l;
}

// The order of calls fixes the page index. cbActionChange shows page "row - 1", so tabs must be
// created in the order of the cbAction entries that follow "None".
QWidget* newTab(QStackedWidget* pages) {
    auto* tab = new QWidget(pages);
    pages->addWidget(tab);
    return tab;
}

// The file name of a program without any folder: the movie only starts a
// program beside it.
std::string bareProgramName(const QString& text) {
    QString name = text.trimmed();
    // Takes whichever separator comes last. For "C:\tools\run.exe" that is index 8, so the name
    // starts at 9; without a separator both searches give -1 and the whole text is kept.
    const int slash = int(std::max(name.lastIndexOf('/'), name.lastIndexOf('\\')));
    return name.mid(slash + 1).toStdString();
}

} // namespace

QString markRowText(int index, double seconds, const std::string& name) {
    // Five significant digits, then shown with three decimals (123.456 s
    // shows as 123.460).
    const double rounded = QString::number(seconds, 'g', 5).toDouble();
    // Index 2, 4.5 seconds and the name "Intro" give "[2] 4.500 - Intro"; an unnamed mark ends
    // after the time.
    QString text = QStringLiteral("[%1] %2").arg(index).arg(rounded, 0, 'f', 3);
    if (!name.empty())
        text += QStringLiteral(" - ") + QString::fromStdString(name);
    return text;
}

// Keeps a pointer to the object, which must therefore outlive the page. The event number is used
// as it comes, so showInPopup checks its range before constructing.
TEvActionFrame::TEvActionFrame(TKBase& object, int event, QWidget* parent)
    : TFrame(parent), m_object(&object), m_event(event), m_record(object.event(event).action) {
    setObjectName(QStringLiteral("TEvActionFrame"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    resize(kWidth, kHeight);

    cbAction = new QComboBox(this);
    cbAction->setObjectName(QStringLiteral("cbAction"));
    // The row number is stored as the action code and read back as the row, so the order of these
    // entries must match the TKClickAction codes.
    cbAction->addItems({tr("None"), tr("Continue"), tr("Go To Scene"), tr("Go To Movie"),
                        tr("Go To URL"), tr("Send E-Mail"), tr("Close Movie"), tr("Run EXE"),
                        tr("Execute JavaScript")});
    cbAction->setMaxVisibleItems(9);
    cbAction->setGeometry(4, 4, kWidth - 8, 21);
    Label2 = label(tr("Take no action."), this, 6, kPanelTop + 4, kWidth - 12);

    pcAction = new QStackedWidget(this);
    pcAction->setObjectName(QStringLiteral("pcAction"));
    pcAction->setGeometry(0, kPanelTop, kWidth, kHeight - kPanelTop - kAttemptHeight);
    const int editW = kWidth - 56 - 4;

    label(tr("Continue movie."), newTab(pcAction), 6, 4, kWidth - 12);

    QWidget* scene = newTab(pcAction);
    label(tr("Scene"), scene, 6, 6, 46);
    cbFrame = new QComboBox(scene);
    cbFrame->setObjectName(QStringLiteral("cbFrame"));
    cbFrame->setGeometry(52, 2, kWidth - 56, 21);
    label(tr("Mark"), scene, 6, 34, 46);
    cbmarks = new QComboBox(scene);
    cbmarks->setObjectName(QStringLiteral("cbmarks"));
    cbmarks->setGeometry(52, 30, kWidth - 56, 21);

    // The edit is 24 pixels narrower than editW, which fits the 2 pixel gap and the 22 pixel
    // button that fileButton or the script tab puts beside it.
    auto fileEdit = [&](QWidget* tab, const char* name, const QString& caption, int y) {
        label(caption, tab, 6, y + 4, 46);
        auto* edit = new QLineEdit(tab);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(52, y, editW - 24, 21);
        return edit;
    };
    auto fileButton = [&](QWidget* tab, QLineEdit* edit, const QString& filter) {
        auto* button = new QToolButton(tab);
        button->setText(QStringLiteral("..."));
        button->setGeometry(edit->x() + edit->width() + 2, edit->y(), 22, 21);
        // Captures edit and filter by value, because the click comes long after the enclosing
        // lambda's parameters are gone.
        connect(button, &QToolButton::clicked, this, [this, edit, filter] {
            setTag(1); // the popup stays open while the dialog shows
            const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), filter);
            // The tag must be 0 again before the text is set below; otherwise textChanged would
            // reach setObjectProperties while it ignores changes and the chosen file would not be
            // stored.
            setTag(0);
            if (!file.isEmpty())
                edit->setText(QFileInfo(file).fileName());
        });
        return button;
    };

    QWidget* movie = newTab(pcAction);
    edMovie = fileEdit(movie, "edMovie", tr("Movie"), 2);
    fileButton(movie, edMovie, tr("Flash Movies") + QStringLiteral(" (*.swf)"));

    QWidget* url = newTab(pcAction);
    label(tr("URL"), url, 6, 6, 46);
    edURL = new QLineEdit(QStringLiteral("http://"), url);
    edURL->setObjectName(QStringLiteral("edURL"));
    edURL->setGeometry(52, 2, kWidth - 56, 21);
    label(tr("Window"), url, 6, 34, 46);
    cbWindowURL = new QComboBox(url);
    cbWindowURL->setObjectName(QStringLiteral("cbWindowURL"));
    // The row is stored as the record's option, 0 to 3, so the order matters here too.
    cbWindowURL->addItems({tr("Current "), tr("New"), tr("Parent"), tr("Top")});
    cbWindowURL->setGeometry(52, 30, kWidth - 56, 21);
    lbUrlRefused = label(tr("The movie opens only http, https, mailto and relative addresses."),
                         url, 6, 56, kWidth - 12);
    lbUrlRefused->setObjectName(QStringLiteral("lbUrlRefused"));
    lbUrlRefused->setWordWrap(true);
    lbUrlRefused->resize(kWidth - 12, 40);
    lbUrlRefused->setStyleSheet(QStringLiteral("color: #B00000"));

    QWidget* mail = newTab(pcAction);
    label(tr("E-Mail"), mail, 6, 6, 46);
    edEmail = new QLineEdit(mail);
    edEmail->setObjectName(QStringLiteral("edEmail"));
    edEmail->setGeometry(52, 2, kWidth - 56, 21);

    label(tr("Close movie."), newTab(pcAction), 6, 4, kWidth - 12);

    QWidget* exe = newTab(pcAction);
    edExe = fileEdit(exe, "edExe", tr("EXE"), 2);
    fileButton(exe, edExe, tr("EXE Files") + QStringLiteral(" (*.exe *.com *.bat)"));
    ckExe = new TKCheckbox(exe);
    ckExe->setObjectName(QStringLiteral("ckExe"));
    ckExe->setCaption(tr("Close"));
    ckExe->setGeometry(52, 30, 100, 18);

    QWidget* script = newTab(pcAction);
    edJavaScript = fileEdit(script, "edJavaScript", tr("Code"), 2);
    // Read-only because it shows just the first line of the script; the full text is in
    // m_javaScript and is changed through the button.
    edJavaScript->setReadOnly(true);
    btJavaScript = new QToolButton(script);
    btJavaScript->setObjectName(QStringLiteral("btJavaScript"));
    btJavaScript->setText(QStringLiteral("..."));
    btJavaScript->setGeometry(edJavaScript->x() + edJavaScript->width() + 2, 2, 22, 21);
    connect(btJavaScript, &QToolButton::clicked, this, &TEvActionFrame::edJavaScriptButtonClick);

    // Placed outside the stacked pages, so the attempt count stays in view whichever action is
    // chosen. showInPopup hides it for events other than the failure event.
    pAttempt = new QWidget(this);
    pAttempt->setObjectName(QStringLiteral("pAttempt"));
    pAttempt->setGeometry(0, kHeight - kAttemptHeight, kWidth, kAttemptHeight);
    label(tr("Execute after "), pAttempt, 6, 8, 70);
    cbattempt = new QComboBox(pAttempt);
    cbattempt->setObjectName(QStringLiteral("cbattempt"));
    cbattempt->addItem(tr("1 attempt"));
    // Row n stands for n + 1 attempts, so rows 0 to 8 cover 1 to 9.
    for (int i = 2; i <= 9; ++i)
        cbattempt->addItem(tr("%1 attempts").arg(i));
    cbattempt->setMaxVisibleItems(10);
    cbattempt->setGeometry(80, 4, kWidth - 84, 21);

    // Connected after all controls exist: filling a combo box already emits currentIndexChanged,
    // and the handlers use controls from several tabs.
    connect(cbAction, &QComboBox::currentIndexChanged, this, &TEvActionFrame::cbActionChange);
    connect(cbFrame, &QComboBox::currentIndexChanged, this, &TEvActionFrame::cbFrameChange);
    for (QComboBox* box : {cbmarks, cbWindowURL, cbattempt})
        connect(box, &QComboBox::currentIndexChanged, this, &TEvActionFrame::setObjectProperties);
    // edJavaScript is left out on purpose: its text is a one-line extract, so the code that
    // changes the script calls setObjectProperties itself.
    for (QLineEdit* edit : {edMovie, edURL, edEmail, edExe})
        connect(edit, &QLineEdit::textChanged, this, &TEvActionFrame::setObjectProperties);
    // A second connection, as the address note has to follow the text even while the tag keeps
    // setObjectProperties from writing.
    connect(edURL, &QLineEdit::textChanged, this, &TEvActionFrame::showUrlCheck);
    connect(ckExe, &TKCheckbox::clicked, this, &TEvActionFrame::setObjectProperties);
}

TEvActionFrame* TEvActionFrame::showInPopup(TPopupWindow& host, TKBase& object, int event) {
    // Runs before the range check, so a call with a bad event number still closes the page that
    // was open.
    freeInstance();
    if (event < 1 || event > kEventCount)
        return nullptr;
    g_page = new TEvActionFrame(object, event, nullptr);
    // Without the attempt strip the page is made shorter by exactly that strip's height, leaving
    // no empty band.
    g_page->pAttempt->setVisible(event == kEventFailure);
    if (event != kEventFailure)
        g_page->resize(kWidth, kHeight - kAttemptHeight);
    host.hostPage(g_page);
    g_page->load();
    return g_page;
}

TEvActionFrame* TEvActionFrame::instance() {
    return g_page;
}

void TEvActionFrame::freeInstance() {
    delete g_page;
    g_page = nullptr;
}

TKProject* TEvActionFrame::project() const {
    // Null when the object's scene is not a slide or the slide's owner is not a project. The
    // callers handle that, and the scene list then stays empty.
    auto* slide = dynamic_cast<TKSlide*>(&m_object->scene());
    return slide ? dynamic_cast<TKProject*>(&slide->owner()) : nullptr;
}

TKSlide* TEvActionFrame::sceneAt(int index) const {
    TKProject* p = project();
    // A combo box without a selection reports -1, which ends here as null.
    if (!p || index < 0 || index >= p->slides().count())
        return nullptr;
    return p->slides().getItem(index);
}

void TEvActionFrame::load() {
    // Setting the controls emits change signals. Without the tag the first of them would write
    // half-filled controls over m_record before the rest of it was read.
    setTag(1);
    // An unknown code is shown as "None", but the stored action stays as it is until the user
    // changes something.
    const int code = m_record.code <= TKClickAction::kJavaScript ? m_record.code : 0;
    cbAction->setCurrentIndex(code);
    // Called directly because setCurrentIndex emits nothing when the row does not change, as with
    // "None" on a new page.
    cbActionChange();

    {
        // Adding the first item moves the selection from -1 to 0, which would otherwise rebuild
        // the mark list early.
        const QSignalBlocker block(cbFrame);
        cbFrame->clear();
        if (TKProject* p = project())
            for (const std::string& name : p->getSceneNames())
                cbFrame->addItem(QString::fromStdString(name));
    }
    bool rewrite = false;
    switch (m_record.code) {
    case TKClickAction::kGoToScene: {
        TKProject* p = project();
        const int index = p ? p->indexOfSceneNumber(m_record.sceneNumber) : -1;
        const QSignalBlocker block(cbFrame);
        if (index < 0) {
            // The target scene is gone: point at the first scene's start.
            cbFrame->setCurrentIndex(cbFrame->count() > 0 ? 0 : -1);
            rewrite = cbFrame->count() > 0;
        } else {
            cbFrame->setCurrentIndex(index);
        }
        break;
    }
    case TKClickAction::kGoToMovie:
        edMovie->setText(QString::fromStdString(m_record.text));
        break;
    case TKClickAction::kGoToUrl:
        edURL->setText(QString::fromStdString(m_record.text));
        // Limits the option to the last of the four rows, so a stored 7 selects row 3.
        cbWindowURL->setCurrentIndex(std::min<int>(m_record.option, 3));
        break;
    case TKClickAction::kSendEmail:
        edEmail->setText(QString::fromStdString(m_record.text));
        break;
    case TKClickAction::kRunExe:
        edExe->setText(QString::fromStdString(m_record.text));
        ckExe->setChecked(m_record.option != 0);
        break;
    case TKClickAction::kJavaScript:
        setJavaScript(m_record.text);
        break;
    default:
        break;
    }
    // Stored attempts count from 1 and rows from 0: 3 selects row 2, while 0 or 10 falls outside
    // the list and selects row 0.
    const int attempt = m_record.value - 1;
    cbattempt->setCurrentIndex(attempt >= 0 && attempt < cbattempt->count() ? attempt : 0);
    // The signals of cbFrame were blocked, so the mark list is filled here. This happens for other
    // actions as well, so the marks are ready if the user switches to "Go To Scene".
    cbFrameChange();
    showUrlCheck();
    setTag(0);
    // Has to wait until the tag is 0, or setObjectProperties would return without writing.
    // project() cannot be null here, since rewrite is set only when the project supplied at least
    // one scene name.
    if (rewrite) {
        // Only the scene and mark change: the working record loses its
        // missing scene at once.
        m_record.sceneNumber = int16_t(project()->getSceneNumber(0));
        m_record.text = std::to_string(TKClickAction::kSceneStartMark);
        {
            // Row 0 is what setObjectProperties turns into the start mark. Blocking the signal
            // leaves the single write to the explicit call below.
            const QSignalBlocker block(cbmarks);
            cbmarks->setCurrentIndex(0);
        }
        setObjectProperties();
    }
}

void TEvActionFrame::cbActionChange() {
    // Row 0 and "no selection" (-1) have no page of their own, so Label2 takes the place of the
    // stack.
    const int index = cbAction->currentIndex();
    pcAction->setVisible(index > 0);
    Label2->setVisible(index <= 0);
    // "Go To URL" is row 4 and shows page 3, as "None" has no page.
    if (index > 0)
        pcAction->setCurrentIndex(index - 1);
    setObjectProperties();
}

void TEvActionFrame::cbFrameChange() {
    TKSlide* scene = sceneAt(cbFrame->currentIndex());
    if (!scene)
        return;
    // The mark to reselect comes from the record, so it must be read before setObjectProperties
    // below replaces the text with the new row's mark.
    const int32_t wanted = parseStoredInt(m_record.text, TKClickAction::kSceneStartMark);
    int row = 0;
    {
        // Clearing and refilling change the current row several times. Unblocked, each change
        // would store a mark from a half-built list and lose the one in the record.
        const QSignalBlocker block(cbmarks);
        cbmarks->clear();
        m_markIds.clear();
        cbmarks->addItem(tr("Beginning"));
        const TKTimelineMarks& marks = scene->marks();
        // Mark frames do not include the scene's transition, so it is added for the time shown:
        // frame 45 with a transition of 15 frames gives 60 / 30, or 2.000 seconds.
        const int transition = sceneTransitionFrames(*scene);
        for (int i = 0; i < marks.getCount(); ++i) {
            const TKTimelineMark* mark = marks.getMark(i);
            const double seconds = double(mark->getFrame() + transition) / kFrameRate;
            cbmarks->addItem(markRowText(i + 1, seconds, mark->name()));
            // Row 0 is "Beginning", so entry i here belongs to row i + 1; setObjectProperties
            // relies on that offset.
            m_markIds.push_back(mark->id());
            if (mark->id() == wanted)
                row = i + 1;
        }
        cbmarks->addItem(tr("End of Scene"));
        if (wanted == TKClickAction::kSceneEndMark)
            row = cbmarks->count() - 1;
        // The recorded mark belongs to the recorded scene. If another scene is now selected, a
        // mark there with the same id is not the one meant, so the choice returns to "Beginning".
        if (m_record.sceneNumber != scene->number())
            row = 0;
        cbmarks->setCurrentIndex(row);
    }
    // One write once the list is complete, covering both the new scene and its mark.
    setObjectProperties();
}

void TEvActionFrame::setObjectProperties() {
    if (tag() == 1)
        return;
    // No selection (-1) is stored as 0, "None". Actions without a case below keep the text and
    // option the record had.
    m_record.code = uint8_t(std::max(cbAction->currentIndex(), 0));
    switch (m_record.code) {
    case TKClickAction::kGoToScene: {
        TKProject* p = project();
        m_record.sceneNumber = int16_t(p ? p->getSceneNumber(cbFrame->currentIndex()) : 0);
        // With two marks the rows are 0 "Beginning", 1 and 2 the marks and 3 "End of Scene"; row 2
        // stores m_markIds[1]. The test for the last row must come before the lookup, as that row
        // has no id.
        const int row = cbmarks->currentIndex();
        if (row <= 0)
            m_record.text = std::to_string(TKClickAction::kSceneStartMark);
        else if (row == cbmarks->count() - 1)
            m_record.text = std::to_string(TKClickAction::kSceneEndMark);
        else if (size_t(row - 1) < m_markIds.size())
            m_record.text = std::to_string(m_markIds[size_t(row - 1)]);
        break;
    }
    case TKClickAction::kGoToMovie:
        m_record.text = edMovie->text().toStdString();
        break;
    case TKClickAction::kGoToUrl:
        m_record.text = edURL->text().toStdString();
        m_record.option = uint8_t(std::max(cbWindowURL->currentIndex(), 0));
        break;
    case TKClickAction::kSendEmail:
        m_record.text = edEmail->text().toStdString();
        break;
    case TKClickAction::kRunExe:
        // The folder is cut from the stored text only; the edit keeps what was typed, so the two
        // can differ until the page is loaded again.
        m_record.text = bareProgramName(edExe->text());
        m_record.option = ckExe->checked() ? 1 : 0;
        break;
    case TKClickAction::kJavaScript:
        m_record.text = m_javaScript;
        break;
    default:
        break;
    }
    // Turns the row back into a count from 1, the reverse of the step in load.
    m_record.value = std::max(cbattempt->currentIndex(), 0) + 1;
    // The object is updated before the signal, so a listener that reads the action from the object
    // finds the new one.
    m_object->setEventAction(m_record, m_event);
    emit actionChanged();
}

// Updates the full script and its display but not the record. load needs no write, and
// edJavaScriptButtonClick follows with setObjectProperties.
void TEvActionFrame::setJavaScript(const std::string& code) {
    m_javaScript = code;
    const QString text = QString::fromStdString(code);
    // A script of several lines shows its first one here and the whole text in the tool tip.
    edJavaScript->setText(text.section(QLatin1Char('\n'), 0, 0));
    edJavaScript->setToolTip(text);
}

void TEvActionFrame::edJavaScriptButtonClick() {
    // The dialog works on a copy, so cancelling leaves m_javaScript untouched.
    std::string code = m_javaScript;
    setTag(1);
    const bool accepted = TJavaScriptForm::execute(code, this);
    setTag(0);
    if (!accepted)
        return;
    setJavaScript(code);
    setObjectProperties();
}

void TEvActionFrame::showUrlCheck() {
    // Does not look at the tag. load also calls it directly, because an address equal to the text
    // already in the edit emits no textChanged. The note just informs; setObjectProperties stores
    // the address either way.
    const std::string url = edURL->text().toStdString();
    lbUrlRefused->setVisible(!url.empty() && url != "http://" && !isSafeMovieAddress(url));
}

int editedEventOf(const TKBase& object) {
    // The scene edits one event at a time, so the owner is compared by address: if the event
    // belongs to another object the result is 0, which stands for "none" because valid events
    // start at 1.
    const TKObjectScene& scene = object.scene();
    if (!scene.isEditingEvent() || scene.eventOwner() != &object)
        return 0;
    return scene.eventKind();
}

void connectEventActionPopup(TPopupForm* popup, QObject* context, std::function<TKBase*()> object,
                             std::function<void()> changed, std::function<void()> closed) {
    // The lambdas hold copies of the callbacks, as the parameters end with this call. With context
    // as receiver, Qt drops the connections when it is destroyed.
    QObject::connect(popup, &TPopupForm::formPopupActivate, context,
                     [object, changed, context](TPopupWindow* host) {
                         // Asked anew at each opening, so the popup follows whichever object is
                         // current then; null is allowed and opens no page.
                         TKBase* target = object();
                         const int e = target ? editedEventOf(*target) : 0;
                         if (!host || e == 0)
                             return;
                         // Each opening makes a new page, so actionChanged is connected every
                         // time; the earlier connection vanished with its page.
                         if (TEvActionFrame* page = TEvActionFrame::showInPopup(*host, *target, e))
                             QObject::connect(page, &TEvActionFrame::actionChanged, context,
                                              changed);
                     });
    QObject::connect(popup, &TPopupForm::formPopupDeactivate, context, [closed](TPopupWindow*) {
        // The page is gone before closed() runs, so that callback must not use it, and instance()
        // returns null by then.
        TEvActionFrame::freeInstance();
        closed();
    });
}

} // namespace sc
