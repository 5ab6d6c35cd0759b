// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/ui/smtp_form.h"

#include "common/ui/progress_window.h"
#include "platform/record_store.h"
#include "platform/secret_store.h"
#include "platform/smtp_client.h"
#include "publishing/server_profiles.h"
#include "publishing/transfer_remote.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sc {

namespace {

// Edits the settings for an SMTP server and keeps them as profiles, one per sender address. fill()
// writes a record into the fields and record() reads one back; loading, erasing, testing and
// saving all go through this pair. Ok stores the profile and hands the record to the caller,
// whereas Erase changes the stored profiles at once, even if the dialog is cancelled later. The
// permission for an unencrypted login is not part of the record: it is stored separately under the
// sender. The connection test at the end knows nothing of SMTP and takes the actual connecting as
// a function.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// An address of nothing but spaces counts as none. The text is copied first because remove()
// changes the string it is called on.
bool givenAddress(const QString& sender) {
    return !QString(sender).remove(' ').isEmpty();
}

} // namespace

TSMTPForm::TSMTPForm(const TKSmtpInfo& smtp, ServerProfiles& profiles, QWidget* parent)
    : QDialog(parent), m_profiles(profiles) {
    setWindowTitle(tr("SMTP Settings"));
    m_sender = new QComboBox(this);
    m_sender->setEditable(true);
    m_sender->setObjectName("cbEMail");
    auto* erase = new QPushButton(tr("Erase"), this);
    m_server = new QLineEdit(this);
    m_port = new QLineEdit(this);
    // Any port of TCP, such as 587 or 2525.
    m_port->setValidator(new QIntValidator(0, 65535, m_port));
    m_user = new QLineEdit(this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    for (QLineEdit* e : {m_server, m_user, m_password})
        e->setMaxLength(50);
    m_sender->lineEdit()->setMaxLength(50);
    m_plainLogin = new QCheckBox(tr("Send the login without encryption when the server "
                                    "offers none"),
                                 this);
    m_plainWarning = new QLabel(tr("Warning: anyone on the network can then read the user name "
                                   "and password."),
                                this);
    m_plainWarning->setStyleSheet("color: #c00000");
    m_plainWarning->setWordWrap(true);
    auto* test = new QPushButton(tr("Test"), this);
    test->setObjectName("lbSMTPTest");
    test->setFlat(true);

    auto* senderRow = new QHBoxLayout;
    senderRow->addWidget(m_sender, 1);
    senderRow->addWidget(erase);
    auto* form = new QFormLayout;
    form->addRow(tr("E-Mail"), senderRow);
    form->addRow(tr("SMTP Server"), m_server);
    form->addRow(tr("Port"), m_port);
    form->addRow(tr("Username"), m_user);
    form->addRow(tr("Password"), m_password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_plainLogin);
    layout->addWidget(m_plainWarning);
    layout->addWidget(test, 0, Qt::AlignLeft);
    layout->addWidget(buttons);

    // The list is filled before the record, and the signals are connected after both, so this
    // first filling triggers none of the handlers.
    reloadSenders();
    fill(smtp);
    // textActivated comes only from a choice by the user. The setCurrentText() calls in fill() and
    // reloadSenders() do not emit it, so loading a profile does not start another load.
    connect(m_sender, &QComboBox::textActivated, this, &TSMTPForm::loadProfile);
    connect(erase, &QPushButton::clicked, this, &TSMTPForm::eraseProfile);
    connect(test, &QPushButton::clicked, this, &TSMTPForm::testConnection);
    connect(m_plainLogin, &QCheckBox::toggled, m_plainWarning, &QWidget::setVisible);
    connect(buttons, &QDialogButtonBox::accepted, this, &TSMTPForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TSMTPForm::reject);
}

bool TSMTPForm::execute(TKSmtpInfo& smtp, QWidget* parent) {
    RecordStore store;
    ServerProfiles profiles(store, defaultSecretStore());
    TSMTPForm form(smtp, profiles, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    // The caller's record is written only after Ok; on Cancel it stays untouched.
    smtp = form.record();
    return true;
}

void TSMTPForm::reloadSenders() {
    // clear() also empties the edit field, and the first item added may become the current one, so
    // the typed text is saved here and put back at the end.
    const QString text = m_sender->currentText();
    m_sender->clear();
    for (const std::string& s : m_profiles.smtpSenders())
        m_sender->addItem(qs(s));
    m_sender->setCurrentText(text);
}

void TSMTPForm::fill(const TKSmtpInfo& smtp) {
    m_sender->setCurrentText(qs(smtp.sender));
    m_server->setText(qs(smtp.server));
    // Port 0 means "not given" and shows as an empty field. record() reads an empty field back as
    // 0, so the value survives the round trip.
    m_port->setText(smtp.port == 0 ? QString() : QString::number(smtp.port));
    m_user->setText(qs(smtp.userName));
    m_password->setText(qs(smtp.password));
    // Looked up by the sender, since the record does not carry it. The "sc::" is needed because
    // the member function of the same name hides the free one.
    m_plainLogin->setChecked(sc::plainLoginAllowed(RecordStore(), ProfileKind::Smtp, smtp.sender));
    // Set directly because toggled is not emitted when the box already had this state, nor is it
    // connected yet during construction.
    m_plainWarning->setVisible(m_plainLogin->isChecked());
}

TKSmtpInfo TSMTPForm::record() const {
    TKSmtpInfo smtp;
    smtp.sender = m_sender->currentText().toStdString();
    smtp.server = m_server->text().toStdString();
    smtp.port = m_port->text().toInt();
    smtp.userName = m_user->text().toStdString();
    smtp.password = m_password->text().toStdString();
    return smtp;
}

bool TSMTPForm::plainLoginAllowed() const {
    return m_plainLogin->isChecked();
}

// Without an address or a stored profile the other fields keep their contents, so a new sender can
// start from the settings on screen.
void TSMTPForm::loadProfile(const QString& sender) {
    TKSmtpInfo smtp;
    if (givenAddress(sender) && m_profiles.loadSmtp(sender.toStdString(), smtp))
        fill(smtp);
}

void TSMTPForm::eraseProfile() {
    const QString sender = m_sender->currentText();
    if (givenAddress(sender)) {
        m_profiles.eraseSmtp(sender.toStdString());
        RecordStore store;
        // The permission is kept apart from the profile, so erasing the profile is not relied on
        // to withdraw it; otherwise a later profile for the same address could start with it
        // switched on.
        setPlainLoginAllowed(store, ProfileKind::Smtp, sender.toStdString(), false);
    }
    // Has to come before reloadSenders(), which restores whatever text it finds and would bring
    // the erased address back into the field.
    m_sender->setCurrentText(QString());
    reloadSenders();
    TKSmtpInfo cleared;
    cleared.sender.clear();
    // Gives the emptied form the usual SMTP port, so the field shows 25 rather than staying blank
    // as it would for 0.
    cleared.port = 25;
    fill(cleared);
}

// Without a sender there is no key to store under, so nothing is saved, but the dialog still
// closes as accepted and execute() returns the record to its caller.
void TSMTPForm::accept() {
    const TKSmtpInfo smtp = record();
    if (givenAddress(qs(smtp.sender))) {
        m_profiles.saveSmtp(smtp.sender, smtp);
        RecordStore store;
        setPlainLoginAllowed(store, ProfileKind::Smtp, smtp.sender, plainLoginAllowed());
    }
    QDialog::accept();
}

// Tests what the fields and the checkbox hold now, without saving it, so settings can be tried
// before Ok.
void TSMTPForm::testConnection() {
    const TKSmtpInfo smtp = record();
    TransferSecurity security;
    security.allowPlainLogin = plainLoginAllowed();
    runConnectionTest(tr("Test SMTP Connection"), smtpRecordErrors(smtp),
                      [&](const Cancelled& cancelled) {
                          return SmtpClient(smtpConnectionOf(smtp, security)).test(cancelled);
                      });
}

// Shows a connection attempt as a single task in the progress window and returns whether it
// succeeded. The caller checks its settings beforehand and passes the problems in as errors.
bool runConnectionTest(const QString& title, const std::vector<std::string>& errors,
                       const std::function<TransferResult(const Cancelled&)>& connect) {
    // The connection is made on the job's worker, so the window answers
    // (and Cancel reaches it) while the server is waited for.
    return TProgressForm::executeJob(title, [&](TKJobReport& report) {
        report.addTask(title.toStdString());
        // All problems are listed before giving up, so they can be corrected in one go. With any
        // present, connect is not called and no server is contacted.
        for (const std::string& e : errors)
            report.addError(e);
        if (!errors.empty())
            return false;
        // The connecting function receives a callback instead of a flag, so it can ask repeatedly
        // during its work whether Cancel was pressed.
        const TransferResult r = connect([&report] { return report.cancelled(); });
        if (!r.ok()) {
            // A cancelled attempt still counts as not successful but adds no error line, since the
            // user ended it.
            if (!r.cancelled())
                report.addError(r.message);
            return false;
        }
        report.endTask();
        return true;
    });
}

} // namespace sc
