// SPDX-License-Identifier: GPL-3.0-or-later
// Local FTP(S) and SMTP servers (tests/support/transfer_servers.py) with a
// self-signed certificate for 127.0.0.1 that a test trusts explicitly.
#pragma once

#include "test_support.h"

#include <QProcess>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <string>

#ifndef SC_TRANSFER_SERVERS
#error "SC_TRANSFER_SERVERS names tests/support/transfer_servers.py"
#endif

namespace sc::test {

inline constexpr const char* kServerUser = "author";
inline constexpr const char* kServerPassword = "secret";

// A key and a certificate for 127.0.0.1 made with openssl.
class SelfSignedCertificate {
public:
    SelfSignedCertificate() {
        QProcess p;
        p.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                            "-subj", "/CN=127.0.0.1", "-addext",
                            "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout",
                            QString::fromStdString((m_dir / "key.pem").string()), "-out",
                            QString::fromStdString(certificate().string())});
        m_ok = p.waitForFinished(120000) && p.exitCode() == 0;
        if (m_ok) {
            std::vector<uint8_t> both = readFile(m_dir / "key.pem");
            const std::vector<uint8_t> cert = readFile(certificate());
            both.insert(both.end(), cert.begin(), cert.end());
            writeFile(keyAndCertificate(), both);
        }
    }
    bool ok() const { return m_ok; }
    // What a client trusts.
    std::filesystem::path certificate() const { return m_dir / "cert.pem"; }
    // What the server serves.
    std::filesystem::path keyAndCertificate() const { return m_dir / "server.pem"; }

private:
    TempDir m_dir;
    bool m_ok = false;
};

// One server process; it stops when the object dies (its input closes).
class LocalServer {
public:
    // kind "ftp" (serving folder) or "smtp" (saving mails into folder).
    LocalServer(const std::string& kind, const std::filesystem::path& folder,
                const SelfSignedCertificate& cert, bool plain = false) {
        QStringList args{QString::fromUtf8(SC_TRANSFER_SERVERS), QString::fromStdString(kind),
                         QString::fromStdString(folder.string()),
                         QString::fromStdString(cert.keyAndCertificate().string())};
        if (plain)
            args << "--plain";
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The Debian interpreter, which has the server modules.
        m_process.start("/usr/bin/python3", args);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (m_port == 0 && std::chrono::steady_clock::now() < deadline &&
               m_process.state() != QProcess::NotRunning) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(1000))
                continue;
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (line.startsWith("READY "))
                m_port = line.mid(6).toInt();
        }
    }
    ~LocalServer() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill(), m_process.waitForFinished(5000);
    }
    // 0 when the server did not start.
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

} // namespace sc::test
