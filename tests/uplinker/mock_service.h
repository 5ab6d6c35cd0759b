// SPDX-License-Identifier: GPL-3.0-or-later
// The loopback HTTPS stand-in of the video service (mock_service.py), with a
// certificate made for it by openssl and trusted by the test alone.
#pragma once

#include "test_support.h"
#include "uplinker/upload_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace sc::uplinker::test {

// Runs a Python HTTPS server as a child process for the length of a test and lets the test read
// back what it received. The constructor makes a key and certificate in a temporary folder, starts
// the script on them and takes the port from the first line it prints. service() points the upload
// settings at that port and certificate, and request() reads the files recorded in the same
// folder. When a step of the setup fails the port stays 0, so callers must ask running() first.
inline bool makeCertificate(const std::filesystem::path& folder) {
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                   "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                   "-keyout", QString::fromStdString((folder / "key.pem").string()), "-out",
                   QString::fromStdString((folder / "cert.pem").string())});
    // When openssl cannot be started the wait returns false, so a missing program and a failed run
    // look alike to the caller.
    return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}

class MockService {
public:
    explicit MockService(const QStringList& options = {}) {
        if (!makeCertificate(m_dir.path()))
            return;
        m_server.setProgram("python3");
        m_server.setArguments(QStringList{QStringLiteral(SC_TEST_MOCK_SERVICE),
                                          QString::fromStdString(cert().string()),
                                          QString::fromStdString((m_dir / "key.pem").string()),
                                          QString::fromStdString(m_dir.path().string())} +
                              options);
        m_server.start();
        if (!m_server.waitForStarted(10000) || !m_server.waitForReadyRead(30000))
            return;
        // toInt() gives 0 for a line that is no number, which running() reads as not started.
        m_port = m_server.readLine().trimmed().toInt();
    }
    ~MockService() {
        // The process is ended before the members are destroyed, while the folder it works in
        // still exists.
        m_server.kill();
        m_server.waitForFinished(5000);
    }

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    std::filesystem::path cert() const { return m_dir / "cert.pem"; }
    const std::filesystem::path& folder() const { return m_dir.path(); }

    // The service settings of this stand-in.
    UploadService service() const {
        UploadService s = UploadService::defaults();
        // The host has to be one the certificate names, and localhost is among them.
        const QString base = QStringLiteral("https://localhost:%1").arg(m_port);
        s.loginUrl = base + "/youtube/accounts/ClientLogin";
        s.uploadUrl = base + "/feeds/api/users/default/uploads";
        // The certificate is self-signed, so it must itself be given as the authority before a
        // client accepts it.
        s.caFile = QString::fromStdString(cert().string());
        s.developerKey = "test-key_0123";
        s.connectTimeoutSeconds = 5;
        s.stallTimeoutSeconds = 30;
        return s;
    }

    struct Request {
        std::string requestLine;
        std::vector<std::pair<std::string, std::string>> headers;
        std::vector<uint8_t> body;
        std::optional<std::string> header(const std::string& name) const {
            // Names are compared without regard to case, as HTTP does; of a repeated header the
            // first one is returned.
            for (const auto& [k, v] : headers)
                if (QString::fromStdString(k).compare(QString::fromStdString(name),
                                                      Qt::CaseInsensitive) == 0)
                    return v;
            return std::nullopt;
        }
    };
    // The n-th request it got (1-based); empty when it did not come.
    std::optional<Request> request(int n) const {
        const auto base = m_dir / ("request" + std::to_string(n));
        if (!std::filesystem::exists(base.string() + ".json"))
            return std::nullopt;
        Request r;
        const auto json = sc::test::readFile(base.string() + ".json");
        const QJsonObject o =
            QJsonDocument::fromJson(
                QByteArray(reinterpret_cast<const char*>(json.data()), qsizetype(json.size())))
                .object();
        r.requestLine = o.value("requestline").toString().toStdString();
        // A list of pairs keeps the order and any repeated headers, which a map would lose.
        for (const QJsonValue& h : o.value("headers").toArray())
            r.headers.emplace_back(h.toArray()[0].toString().toStdString(),
                                   h.toArray()[1].toString().toStdString());
        r.body = sc::test::readFile(base.string() + ".body");
        return r;
    }

private:
    // Declared ahead of m_server, so it is destroyed after the process object.
    sc::test::TempDir m_dir;
    QProcess m_server;
    int m_port = 0;
};

} // namespace sc::uplinker::test
