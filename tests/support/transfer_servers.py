#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Local FTP(S) and SMTP servers for the transfer tests.

ftp  ROOT CERT [--plain]     user "author", password "secret", files in ROOT
smtp OUTDIR CERT [--plain]   STARTTLS, login "author"/"secret"; each mail is
                             saved as OUTDIR/mail-N.eml with mail-N.json
                             (sender and recipients of the envelope)

CERT is one PEM file holding the key and the certificate. --plain serves
without TLS. Each prints "READY <port>" once it listens on 127.0.0.1 and
stops when its standard input closes.
"""
import json
import os
import socket
import sys
import threading

USER, PASSWORD = "author", "secret"


def wait_for_stdin_close():
    while sys.stdin.buffer.read(4096):
        pass


def ready(port):
    print("READY %d" % port, flush=True)


def serve_ftp(root, cert, plain):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
    from pyftpdlib.servers import FTPServer

    authorizer = DummyAuthorizer()
    authorizer.add_user(USER, PASSWORD, root, perm="elradfmwMT")
    if plain:
        handler = FTPHandler
    else:
        from OpenSSL import SSL
        handler = TLS_FTPHandler
        context = SSL.Context(SSL.TLS_SERVER_METHOD)
        context.use_certificate_chain_file(cert)
        context.use_privatekey_file(cert)
        # Clients resume the control connection's TLS session on the data
        # connections; without a session id context OpenSSL drops them.
        context.set_session_id(b"sc-transfer-test")
        # Over TLS 1.3 this server loses the end of a second upload on one
        # connection (a resumed data session); 1.2 keeps every byte.
        context.set_max_proto_version(SSL.TLS1_2_VERSION)
        handler.ssl_context = context

        class DataHandler(TLS_DTPHandler):
            # Clients such as libcurl start the data connection's TLS
            # handshake before they send STOR; the stock handler takes
            # that early input for a hang-up and closes.
            def readable(self):
                if self._ssl_accepting:
                    return True
                return super().readable()

        handler.dtp_handler = DataHandler
        handler.tls_control_required = True
        handler.tls_data_required = True
    handler.authorizer = authorizer
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, kwargs={"timeout": 0.2}, daemon=True)
    thread.start()
    ready(server.socket.getsockname()[1])
    wait_for_stdin_close()
    server.close_all()


def serve_smtp(outdir, cert, plain):
    import ssl
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import AuthResult, LoginPassword

    class Saver:
        count = 0

        async def handle_DATA(self, server, session, envelope):
            Saver.count += 1
            base = os.path.join(outdir, "mail-%d" % Saver.count)
            with open(base + ".json", "w") as f:
                json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos}, f)
            with open(base + ".eml", "wb") as f:
                f.write(envelope.original_content)
            return "250 OK"

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and \
            auth_data.login == USER.encode() and auth_data.password == PASSWORD.encode()
        return AuthResult(success=ok, handled=False)

    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    kwargs = {"authenticator": authenticate, "auth_require_tls": not plain}
    if not plain:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert)
        kwargs.update(tls_context=context, require_starttls=True)
    controller = Controller(Saver(), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    ready(port)
    wait_for_stdin_close()
    controller.stop()


def main():
    import logging
    logging.basicConfig(level=logging.WARNING)
    logging.getLogger("pyftpdlib").setLevel(logging.WARNING)
    kind, folder, cert = sys.argv[1:4]
    plain = "--plain" in sys.argv[4:]
    if kind == "ftp":
        serve_ftp(folder, cert, plain)
    else:
        serve_smtp(folder, cert, plain)


if __name__ == "__main__":
    main()
