// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/common_unit.h"
#include "model/project.h"
#include "publishing/pages/project_pages.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Makes an empty block at the next place in the column. Rows that appear and disappear together
// share one block, so layoutGroups() can hide them with a single call.
QWidget* group(QWidget* parent, QVBoxLayout* column) {
    auto* w = new QWidget(parent);
    column->addWidget(w);
    return w;
}

// Gives the block its form layout, indented on the left to sit under its check box. Call it once
// per widget, as a widget that already has a layout does not take a second one.
QFormLayout* formOf(QWidget* w) {
    auto* form = new QFormLayout(w);
    form->setContentsMargins(18, 0, 4, 0);
    return form;
}

// The first item becomes current as soon as the items are added. The callers connect their signals
// later, so this does not reach a store method.
QComboBox* combo(QWidget* parent, const char* name, const QStringList& items) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
}

QLineEdit* edit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& text) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// Shared by the domain lock and the expiration. The order is part of the stored data: index 1 is
// saved as action 1, and index 0 makes layoutGroups() show the text row.
const QStringList& actionTexts() {
    static const QStringList texts{QObject::tr("Display Text"), QObject::tr("Redirect")};
    return texts;
}

} // namespace

// Creates the controls from top to bottom, loads them with fill(), and connects the signals last.
// After that an edit goes from the control through a handler or store method into the project's
// settings, then to markChanged() and, where visibility may depend on it, to layoutGroups().
TPOFrame::TPOFrame(QWidget* parent, TKProject& project) : TProjectPage(parent, project) {
    setObjectName(QStringLiteral("POFrame"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(3);

    m_preloader = check(this, "ckPreloader", tr("Preloader"));
    column->addWidget(m_preloader);
    m_groups[PreloaderOptions] = group(this, column);
    {
        auto* form = formOf(m_groups[PreloaderOptions]);
        auto* image = new QWidget(m_groups[PreloaderOptions]);
        auto* row = new QHBoxLayout(image);
        row->setContentsMargins(0, 0, 0, 0);
        m_imageOpen = new QPushButton(tr("Open"), image);
        m_imageOpen->setObjectName(QStringLiteral("btLoadScreenOpen"));
        // View and Remove have a block of their own inside the row, so they can vanish when there
        // is no picture while Open stays.
        m_groups[PreloaderImage] = new QWidget(image);
        auto* viewRow = new QHBoxLayout(m_groups[PreloaderImage]);
        viewRow->setContentsMargins(0, 0, 0, 0);
        m_imageView = new QPushButton(tr("View"), m_groups[PreloaderImage]);
        m_imageView->setObjectName(QStringLiteral("btLoadScreenView"));
        m_imageRemove = new QPushButton(tr("Remove"), m_groups[PreloaderImage]);
        m_imageRemove->setObjectName(QStringLiteral("btLoadScreenRemove"));
        viewRow->addWidget(m_imageView);
        viewRow->addWidget(m_imageRemove);
        row->addWidget(m_imageOpen);
        row->addWidget(m_groups[PreloaderImage]);
        form->addRow(tr("Image"), image);
        m_percent = new QSpinBox(m_groups[PreloaderOptions]);
        m_percent->setObjectName(QStringLiteral("gpLoadPercent"));
        // fill() clamps the stored value to the same limits; keep the two in step.
        m_percent->setRange(10, 100);
        m_percent->setSuffix(QStringLiteral(" %"));
        form->addRow(tr("Percent :"), m_percent);
    }

    m_playBtn = check(this, "ckPlayBtn", tr("Show Play button"));
    column->addWidget(m_playBtn);

    m_domainLock = check(this, "ckDomainLock", tr("Domain Lock"));
    column->addWidget(m_domainLock);
    m_groups[DomainOptions] = group(this, column);
    {
        auto* form = formOf(m_groups[DomainOptions]);
        m_domain = edit(m_groups[DomainOptions], "edDomainLock");
        form->addRow(QString(), m_domain);
        m_domainAction = combo(m_groups[DomainOptions], "cbOnDomainLockAction", actionTexts());
        form->addRow(tr("Action"), m_domainAction);
    }
    // The text and the URL are blocks apart from DomainOptions because the text row also depends
    // on the chosen action.
    m_groups[DomainText] = group(this, column);
    m_domainText = edit(m_groups[DomainText], "edDomainLockParam");
    formOf(m_groups[DomainText])->addRow(tr("Text"), m_domainText);
    m_groups[DomainUrl] = group(this, column);
    m_domainUrl = edit(m_groups[DomainUrl], "edDomainLockURL");
    formOf(m_groups[DomainUrl])->addRow(tr("URL"), m_domainUrl);

    m_expire = check(this, "ckExpirationDate", tr("Expiration Date"));
    column->addWidget(m_expire);
    m_groups[ExpireOptions] = group(this, column);
    {
        auto* form = formOf(m_groups[ExpireOptions]);
        m_expireDate = new QDateEdit(m_groups[ExpireOptions]);
        m_expireDate->setObjectName(QStringLiteral("edExpireDate"));
        // storeExpiration() uses calendarWidget() without a null check, and Qt supplies that
        // widget only while the calendar popup is enabled.
        m_expireDate->setCalendarPopup(true);
        m_expireDate->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
        form->addRow(QString(), m_expireDate);
        m_expireAction = combo(m_groups[ExpireOptions], "cbOnExpireAction", actionTexts());
        form->addRow(tr("Action"), m_expireAction);
    }
    m_groups[ExpireText] = group(this, column);
    m_expireText = edit(m_groups[ExpireText], "edOnExpireParam");
    formOf(m_groups[ExpireText])->addRow(tr("Text"), m_expireText);
    m_groups[ExpireUrl] = group(this, column);
    m_expireUrl = edit(m_groups[ExpireUrl], "edOnExpireURL");
    formOf(m_groups[ExpireUrl])->addRow(tr("URL"), m_expireUrl);

    m_password = check(this, "ckAskPassword", tr("Ask password"));
    column->addWidget(m_password);
    m_groups[PasswordMethod] = group(this, column);
    // Index 0 is the preset password and index 1 the server script; fill(), storePassword() and
    // layoutGroups() rely on this order.
    m_passwordMethod = combo(m_groups[PasswordMethod], "cbAskPasswordMethod",
                             {tr("Pre-set password"), tr("Server Script")});
    formOf(m_groups[PasswordMethod])->addRow(QString(), m_passwordMethod);
    m_groups[PasswordValue] = group(this, column);
    {
        auto* form = formOf(m_groups[PasswordValue]);
        m_passwordValue = edit(m_groups[PasswordValue], "edPassword");
        // Masks the display only; text() still returns the typed characters, which storePassword()
        // saves.
        m_passwordValue->setEchoMode(QLineEdit::Password);
        form->addRow(tr("Value"), m_passwordValue);
        // The project file keeps the password as typed; the movie holds a
        // salted digest only.
        auto* note = new QLabel(tr("Kept in the project file; the movie holds only a digest."),
                                m_groups[PasswordValue]);
        note->setWordWrap(true);
        form->addRow(QString(), note);
    }
    m_groups[PasswordScript] = group(this, column);
    {
        auto* form = formOf(m_groups[PasswordScript]);
        m_scriptUrl = edit(m_groups[PasswordScript], "edServerScriptURL");
        form->addRow(tr("URL"), m_scriptUrl);
        m_askUser = check(m_groups[PasswordScript], "ckAskUserName", tr("Ask user name"));
        form->addRow(QString(), m_askUser);
        // Radio buttons with the same parent exclude each other, so this common parent makes Post
        // and Get a pair.
        auto* methods = new QWidget(m_groups[PasswordScript]);
        auto* row = new QHBoxLayout(methods);
        row->setContentsMargins(0, 0, 0, 0);
        m_post = new QRadioButton(tr("Post"), methods);
        m_post->setObjectName(QStringLiteral("rbPost"));
        m_get = new QRadioButton(tr("Get"), methods);
        m_get->setObjectName(QStringLiteral("rbGet"));
        row->addWidget(m_post);
        row->addWidget(m_get);
        form->addRow(QString(), methods);
    }

    // The position of an entry is the stored action number, 0 to 6. layoutGroups(), browse() and
    // m_atEndTexts depend on these numbers, so a new entry in the middle would change the meaning
    // of saved projects.
    m_atEnd = combo(this, "cbAtEndAction",
                    {tr("Stop Movie"), tr("Loop Movie"), tr("Close Movie"), tr("Go To URL"),
                     tr("Run EXE"), tr("Go To Movie"), tr("Execute JavaScript")});
    {
        auto* w = new QWidget(this);
        formOf(w)->addRow(tr("At end"), m_atEnd);
        column->addWidget(w);
    }
    // One row serves the actions from 3 upwards; layoutGroups() changes its label and its browse
    // button to suit.
    m_groups[AtEndParameter] = group(this, column);
    {
        auto* row = new QHBoxLayout(m_groups[AtEndParameter]);
        row->setContentsMargins(18, 0, 4, 0);
        m_paramLabel = new QLabel(m_groups[AtEndParameter]);
        m_paramA = edit(m_groups[AtEndParameter], "edParamA");
        m_browse = new QToolButton(m_groups[AtEndParameter]);
        m_browse->setText(QStringLiteral("..."));
        row->addWidget(m_paramLabel);
        row->addWidget(m_paramA, 1);
        row->addWidget(m_browse);
    }
    m_groups[AtEndWindow] = group(this, column);
    m_paramB = combo(m_groups[AtEndWindow], "cbParamB",
                     {tr("Current "), tr("New"), tr("Parent"), tr("Top")});
    formOf(m_groups[AtEndWindow])->addRow(tr("Window"), m_paramB);
    m_groups[AtEndReplay] = group(this, column);
    m_replayBtn = check(m_groups[AtEndReplay], "ckReplayBtn", tr("Show Replay button"));
    formOf(m_groups[AtEndReplay])->addRow(QString(), m_replayBtn);
    column->addStretch(1);

    // Must run before the connections below, so that loading the controls does not count as an
    // edit by the user.
    fill();

    // The lambdas below keep this reference after the constructor ends. It refers to the project's
    // own settings, so the project must outlive the page.
    TKProjectSettings& s = project.settings();
    // Connects a check box that maps to a single setting. The setter is copied into the handler,
    // and the layout is refreshed as a box may open or close a block.
    auto flag = [this](QCheckBox* box, auto apply) {
        connect(box, &QCheckBox::toggled, this, [this, apply](bool on) {
            if (!storing())
                return;
            apply(on);
            markChanged();
            layoutGroups();
        });
    };
    flag(m_preloader, [&s](bool on) { s.preloader = on; });
    flag(m_playBtn, [&s](bool on) { s.showPlayButton = on; });
    flag(m_replayBtn, [&s](bool on) { s.showReplayButton = on; });
    // No row depends on the percentage, so the layout is left alone.
    connect(m_percent, &QSpinBox::valueChanged, this, [this, &s](int v) {
        if (storing()) {
            s.preloaderPercent = uint8_t(v);
            markChanged();
        }
    });
    connect(m_imageOpen, &QPushButton::clicked, this, [this] {
        const QString file = askPagePicture(
            this, QString::fromStdString(m_project.context().folders().preloadersFolder));
        // An empty name means there is nothing to import, and the current picture stays.
        if (!file.isEmpty())
            setPreloaderPicture(file);
    });
    connect(m_imageView, &QPushButton::clicked, this, [this] {
        // The tag stays at 1 while the picture is on screen and returns to 0 afterwards, as around
        // the dialogs in browse().
        setTag(1);
        showPagePicture(this, preloaderFile(), tr("Preloader image"));
        setTag(0);
    });
    connect(m_imageRemove, &QPushButton::clicked, this, [this] { removePreloaderPicture(); });

    for (QCheckBox* box : {m_expire})
        connect(box, &QCheckBox::toggled, this, [this] { storeExpiration(); });
    // Each control of a section calls the same store method, which reads the whole section again.
    // The signal's arguments are therefore not needed.
    connect(m_expireDate, &QDateEdit::dateChanged, this, [this] { storeExpiration(); });
    connect(m_expireAction, &QComboBox::currentIndexChanged, this, [this] { storeExpiration(); });
    connect(m_expireText, &QLineEdit::textChanged, this, [this] { storeExpiration(); });
    connect(m_expireUrl, &QLineEdit::textChanged, this, [this] { storeExpiration(); });

    connect(m_password, &QCheckBox::toggled, this, [this] { storePassword(); });
    connect(m_passwordMethod, &QComboBox::currentIndexChanged, this, [this] { storePassword(); });
    connect(m_passwordValue, &QLineEdit::textChanged, this, [this] { storePassword(); });
    connect(m_scriptUrl, &QLineEdit::textChanged, this, [this] { storePassword(); });
    connect(m_askUser, &QCheckBox::toggled, this, [this] { storePassword(); });
    // Get alone is enough: choosing Post switches Get off, so either choice toggles it, and one
    // connection avoids storing twice.
    connect(m_get, &QRadioButton::toggled, this, [this] { storePassword(); });

    connect(m_domainLock, &QCheckBox::toggled, this, [this] { storeDomainLock(); });
    connect(m_domain, &QLineEdit::textChanged, this, [this] { storeDomainLock(); });
    connect(m_domainAction, &QComboBox::currentIndexChanged, this, [this] { storeDomainLock(); });
    connect(m_domainText, &QLineEdit::textChanged, this, [this] { storeDomainLock(); });
    connect(m_domainUrl, &QLineEdit::textChanged, this, [this] { storeDomainLock(); });

    connect(m_atEnd, &QComboBox::currentIndexChanged, this, [this](int i) { atEndChanged(i); });
    connect(m_paramA, &QLineEdit::textChanged, this, [this, &s](const QString& text) {
        if (!storing())
            return;
        s.atEndParamA = text.toStdString();
        // The text is also remembered under the current action, so atEndChanged() can bring it
        // back. The clamp keeps an index of -1, which a combo box reports without a selection,
        // inside the array.
        m_atEndTexts[size_t(std::clamp(m_atEnd->currentIndex(), 0, 6))] = text;
        markChanged();
    });
    connect(m_paramB, &QComboBox::currentIndexChanged, this, [this, &s](int i) {
        if (storing()) {
            // Without the lower limit an index of -1 would be stored as 255.
            s.atEndParamB = uint8_t(std::max(i, 0));
            markChanged();
        }
    });
    connect(m_browse, &QToolButton::clicked, this, [this] { browse(); });
    // fill() has already hidden the unused blocks, so the height hint covers just the visible
    // ones.
    resize(380, sizeHint().height());
}

// A fixed name in the project's work folder. No setting records the picture: layoutGroups()
// decides by the presence of this file whether there is one.
fs::path TPOFrame::preloaderFile() const {
    return fs::path(m_project.workFolder()) / "preloader.sc51";
}

// Loads the settings into the controls with the tag at 1, then lays out the page. Values outside
// the range a control can show are mapped to a usable one, but the settings themselves are not
// corrected here.
void TPOFrame::fill() {
    setTag(1);
    const TKProjectSettings& s = m_project.settings();
    m_preloader->setChecked(s.preloader);
    m_percent->setValue(std::clamp<int>(s.preloaderPercent, 10, 100));
    const TKDomainLock& d = s.domainLock;
    m_domainLock->setChecked(d.enabled);
    m_domain->setText(QString::fromStdString(d.domain));
    // A stored action other than 1 falls back to the first entry.
    m_domainAction->setCurrentIndex(d.action == 1 ? 1 : 0);
    m_domainText->setText(QString::fromStdString(d.text));
    m_domainUrl->setText(QString::fromStdString(d.url));
    const TKExpiration& e = s.expiration;
    m_expire->setChecked(e.enabled);
    const QDate stored(e.year, e.month, e.day);
    // A date that does not exist, such as year, month and day all 0, is shown as today. The
    // setting keeps its old value until storeExpiration() runs.
    m_expireDate->setDate(stored.isValid() ? stored : QDate::currentDate());
    m_expireAction->setCurrentIndex(e.action == 1 ? 1 : 0);
    m_expireText->setText(QString::fromStdString(e.text));
    m_expireUrl->setText(QString::fromStdString(e.url));
    const TKLogin& l = s.login;
    m_password->setChecked(l.enabled);
    m_passwordMethod->setCurrentIndex(l.presetMode ? 0 : 1);
    m_passwordValue->setText(QString::fromStdString(l.presetPassword));
    m_askUser->setChecked(l.askUserName);
    m_scriptUrl->setText(QString::fromStdString(l.scriptUrl));
    (l.scriptMethod == 1 ? m_get : m_post)->setChecked(true);
    m_playBtn->setChecked(s.showPlayButton);
    m_replayBtn->setChecked(s.showReplayButton);
    // Starts every action with an empty text, except action 3, a URL, which gets a prefix to type
    // after. The stored parameter then replaces the text of the stored action: with action 5 and
    // "next.swf", slot 5 holds the name and slot 3 still holds the prefix.
    m_atEndTexts = {QString(), QString(), QString(), QStringLiteral("http://"),
                    QString(), QString(), QString()};
    // A larger number in the settings, such as 9, becomes 6, which keeps the array access below in
    // bounds.
    const int action = std::min<int>(s.atEndAction, 6);
    m_atEndTexts[size_t(action)] = QString::fromStdString(s.atEndParamA);
    m_atEnd->setCurrentIndex(action);
    // Set directly, because atEndChanged() is not yet connected when the constructor calls fill().
    m_paramA->setText(m_atEndTexts[size_t(action)]);
    m_paramB->setCurrentIndex(std::min<int>(s.atEndParamB, 3));
    setTag(0);
    // Comes last, since the layout is worked out from the controls and not from the settings.
    layoutGroups();
}

// Asks for the block's own hidden flag. isVisible() would also be false for a shown block whenever
// the page itself is not on screen.
bool TPOFrame::groupShown(Group g) const {
    return !m_groups[g]->isHidden();
}

// Works out the visibility of each block from the current controls and from the picture file on
// disk. Running it again without a change gives the same result, so the store methods can call it
// after every edit.
void TPOFrame::layoutGroups() {
    std::error_code ec;
    // With the error code a missing file or folder gives false instead of an exception.
    const bool picture = fs::is_regular_file(preloaderFile(), ec);
    auto show = [this](Group g, bool on) { m_groups[g]->setVisible(on); };
    show(PreloaderOptions, m_preloader->isChecked());
    show(PreloaderImage, picture);
    const bool lock = m_domainLock->isChecked();
    show(DomainOptions, lock);
    // The text row needs both the lock and action 0. With the lock on and action 1 it is hidden,
    // while the URL row below follows the lock alone.
    show(DomainText, lock && m_domainAction->currentIndex() == 0);
    show(DomainUrl, lock);
    const bool expire = m_expire->isChecked();
    show(ExpireOptions, expire);
    show(ExpireText, expire && m_expireAction->currentIndex() == 0);
    show(ExpireUrl, expire);
    const bool password = m_password->isChecked();
    const bool preset = m_passwordMethod->currentIndex() == 0;
    // The method row follows the check box; of the two blocks below it at most one is shown, and
    // none when the password is off.
    show(PasswordMethod, password);
    show(PasswordValue, password && preset);
    show(PasswordScript, password && !preset);
    // Action 0 shows the replay box, 1 and 2 show nothing more, 3 shows the parameter with the
    // window list, and 4 to 6 show the parameter with the browse button. An index of -1 hides all
    // of these.
    const int action = m_atEnd->currentIndex();
    show(AtEndReplay, action == 0);
    show(AtEndParameter, action >= 3);
    show(AtEndWindow, action == 3);
    // Indexed by action number, with empty entries for the actions that have no parameter; it must
    // grow with the list of actions.
    static const char* labels[] = {"", "", "", "URL", "EXE", "Movie", "Code"};
    m_paramLabel->setText(tr(labels[std::clamp(action, 0, 6)]));
    m_browse->setVisible(action >= 4);
    // The popup follows the page's height.
    if (auto* popup = qobject_cast<TPopupWindow*>(parentWidget())) {
        // Done after the blocks are switched, because hidden widgets do not count in sizeHint().
        resize(width(), sizeHint().height());
        popup->hostPage(this);
    }
}

// Copies the whole expiration section into the settings. It does nothing while storing() is false
// or the calendar is open.
void TPOFrame::storeExpiration() {
    if (!storing() || m_expireDate->calendarWidget()->isVisible())
        return;
    TKExpiration& e = m_project.settings().expiration;
    const QDate d = m_expireDate->date();
    e.enabled = m_expire->isChecked();
    e.year = uint16_t(d.year());
    e.month = uint16_t(d.month());
    e.day = uint16_t(d.day());
    // The comparison yields 0 or 1, so a combo box without a selection is stored as 0.
    e.action = uint8_t(m_expireAction->currentIndex() == 1);
    e.text = m_expireText->text().toStdString();
    e.url = m_expireUrl->text().toStdString();
    markChanged();
    layoutGroups();
}

// Stores the fields of both methods, including those of the hidden one, so switching between
// preset password and script loses neither entry.
void TPOFrame::storePassword() {
    if (!storing())
        return;
    TKLogin& l = m_project.settings().login;
    l.enabled = m_password->isChecked();
    l.presetMode = m_passwordMethod->currentIndex() == 0;
    l.presetPassword = m_passwordValue->text().toStdString();
    l.askUserName = m_askUser->isChecked();
    l.scriptUrl = m_scriptUrl->text().toStdString();
    // 1 stands for Get and 0 for Post, the same mapping that fill() reads back.
    l.scriptMethod = uint8_t(m_get->isChecked());
    markChanged();
    layoutGroups();
}

// Works like storePassword(): the text is saved even when its row is hidden, and is there again
// when the action returns to 0.
void TPOFrame::storeDomainLock() {
    if (!storing())
        return;
    TKDomainLock& d = m_project.settings().domainLock;
    d.enabled = m_domainLock->isChecked();
    d.domain = m_domain->text().toStdString();
    d.action = uint8_t(m_domainAction->currentIndex() == 1);
    d.text = m_domainText->text().toStdString();
    d.url = m_domainUrl->text().toStdString();
    markChanged();
    layoutGroups();
}

// Switches the parameter field to the text remembered for the new action. Going from 3 to 4 for
// the first time leaves the URL in slot 3, shows an empty field and stores an empty parameter;
// going back to 3 restores the URL.
void TPOFrame::atEndChanged(int action) {
    if (!storing())
        return;
    // Also turns the -1 of an empty selection into action 0 before it is stored and used as an
    // index.
    action = std::clamp(action, 0, 6);
    TKProjectSettings& s = m_project.settings();
    s.atEndAction = uint8_t(action);
    // Each action keeps its own text while the page is open.
    setTag(1);
    m_paramA->setText(m_atEndTexts[size_t(action)]);
    setTag(0);
    // Written here directly because the text was set with the tag at 1; the stored parameter must
    // always belong to the stored action.
    s.atEndParamA = m_atEndTexts[size_t(action)].toStdString();
    markChanged();
    layoutGroups();
}

// Asks for a file or for code, depending on the action, and puts the answer in the parameter
// field. For other actions the result stays empty and nothing happens; layoutGroups() hides the
// button for them.
void TPOFrame::browse() {
    const int action = m_atEnd->currentIndex();
    QString result;
    setTag(1);
    if (action == 4 || action == 5) {
        const QString filter = action == 4 ? tr("EXE Files (*.exe *.com *.bat)")
                                           : tr("Flash Movies (*.swf)");
        const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), filter);
        // Keeps the bare file name and drops the folder: "C:/games/setup.exe" becomes "setup.exe".
        if (!file.isEmpty())
            result = QFileInfo(file).fileName();
    } else if (action == 6) {
        bool ok = false;
        // Opens with the present code for editing. Cancelling leaves ok false, so the field is not
        // touched.
        const QString code = QInputDialog::getMultiLineText(this, tr("JavaScript"), tr("Code"),
                                                            m_paramA->text(), &ok);
        if (ok)
            result = code;
    }
    setTag(0);
    // The tag is back at 0 before the text is set, so the field's own handler saves the parameter
    // and remembers it for the action. An empty result leaves the field as it was.
    if (!result.isEmpty())
        m_paramA->setText(result);
}

// Imports the chosen file as the preloader picture. When the import fails it returns false and the
// project is not marked as changed.
bool TPOFrame::setPreloaderPicture(const QString& file) {
    if (!importPagePicture(file, preloaderFile()))
        return false;
    markChanged();
    // Looks at the disk again, which is how the View and Remove buttons appear after a first
    // import.
    layoutGroups();
    return true;
}

void TPOFrame::removePreloaderPicture() {
    std::error_code ec;
    // With the error code a failed removal does not throw. The layout below tests the file again,
    // so the buttons show what is really on disk.
    fs::remove(preloaderFile(), ec);
    markChanged();
    layoutGroups();
}

} // namespace sc
