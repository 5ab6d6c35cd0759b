// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/project.h"
#include "platform/transfer_security.h"

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sc {

class ServerProfiles;

// A server test as a job in the progress window: the task line, the
// record's errors (no connection then), else `connect` on the job's worker
// with a cancel question that answers the window's Cancel; its failure
// becomes an error line.
bool runConnectionTest(const QString& title, const std::vector<std::string>& errors,
                       const std::function<TransferResult(const Cancelled&)>& connect);

// "SMTP Settings": the sender used when an export is mailed through an SMTP
// server, with one stored profile per sender address and a connection and
// login test. Ok saves the profile and hands the record back.
class TSMTPForm : public QDialog {
    Q_OBJECT

public:
    TSMTPForm(const TKSmtpInfo& smtp, ServerProfiles& profiles, QWidget* parent = nullptr);

    // Edits smtp; true after Ok (smtp changed), false after Cancel.
    static bool execute(TKSmtpInfo& smtp, QWidget* parent = nullptr);

    // The record the page shows (an empty port is 0).
    TKSmtpInfo record() const;
    bool plainLoginAllowed() const;

    QComboBox* senderCombo() const { return m_sender; }
    QLineEdit* serverEdit() const { return m_server; }
    QLineEdit* portEdit() const { return m_port; }
    QCheckBox* plainLoginBox() const { return m_plainLogin; }

    void loadProfile(const QString& sender);
    void eraseProfile();
    // Stores the profile; the dialog then closes with Ok.
    void accept() override;
    // Runs the test under the progress window "Test SMTP Connection".
    void testConnection();

private:
    void fill(const TKSmtpInfo& smtp);
    void reloadSenders();

    ServerProfiles& m_profiles;
    QComboBox* m_sender;
    QLineEdit* m_server;
    QLineEdit* m_port;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QCheckBox* m_plainLogin;
    QLabel* m_plainWarning;
};

} // namespace sc
