// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <QString>
#include <QUrl>
#include <filesystem>
#include <memory>

namespace sc {

// A web server on 127.0.0.1 that lets the browsers of this machine read the
// folders it was given: exported pages play their movies from it, since
// browsers do not run them from file:// addresses. It answers GET and HEAD
// of the regular files below those folders (and the icon every browser asks
// for with "no content") and nothing else: no other
// method, no path that leads outside a folder (".." or a link), no folder
// listing, no other host name. Each folder is served under a random name of
// its own, so that no other program on the machine can guess its address.
//
// It listens on a free port chosen by the system and serves on a thread of
// its own, so it answers while the program's windows are busy. The program
// owns one server, which ends with it.
class TKLocalWebServer {
public:
    TKLocalWebServer();
    ~TKLocalWebServer();
    TKLocalWebServer(const TKLocalWebServer&) = delete;
    TKLocalWebServer& operator=(const TKLocalWebServer&) = delete;

    // Starts listening; ok when it already runs. An error when no port can
    // be had.
    Status start();
    // Stops listening and drops every connection.
    void stop();
    bool running() const;
    // The port while running, else 0.
    quint16 port() const;

    // The address of a file below `folder`, starting the server when needed:
    // http://127.0.0.1:<port>/<the folder's name>/<relative path>. The
    // folder keeps its address while the server runs. An error when the
    // server cannot start or the folder does not exist.
    Result<QUrl> urlOf(const std::filesystem::path& folder,
                       const std::filesystem::path& relativeFile);

    // The content type a served file gets, by its extension.
    static QByteArray contentType(const std::filesystem::path& file);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace sc
