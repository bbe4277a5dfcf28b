#!/usr/bin/python3
"""A loopback FTP server that requires TLS (explicit, AUTH TLS) for one test.

Usage: ftps-server.py <root folder> <certificate file to write> <user> <password>
Writes a self-signed certificate for 127.0.0.1, serves <root folder>/files for the user and prints the
port on a line of its own once it listens.
"""
import os
import sys

from OpenSSL import SSL, crypto
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def write_certificate(path):
    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.get_subject().CN = "127.0.0.1"
    cert.set_serial_number(1)
    cert.gmtime_adj_notBefore(-60)
    cert.gmtime_adj_notAfter(3600)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    cert.add_extensions([
        crypto.X509Extension(b"subjectAltName", False, b"IP:127.0.0.1"),
        crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
    ])
    cert.sign(key, "sha256")
    with open(path, "wb") as out:
        out.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
        out.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))


def data_channel_readable(self, stock=TLS_DTPHandler.readable):
    # A client may start the data connection's TLS handshake as soon as it connects, before its transfer
    # command (curl does); the stock data channel takes early bytes for a disconnect and closes.
    if getattr(self, "_ssl_accepting", False):
        return True
    return stock(self)


TLS_DTPHandler.readable = data_channel_readable


def main():
    root, certificate, user, password = sys.argv[1:5]
    files = os.path.join(root, "files")
    os.makedirs(files, exist_ok=True)
    write_certificate(certificate)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, files, perm="elradfmw")
    handler = TLS_FTPHandler
    handler.certfile = certificate
    # Clients resume the control connection's TLS session on the data connection, which a server
    # context needs a session id context for.
    context = SSL.Context(SSL.TLS_SERVER_METHOD)
    context.use_certificate_chain_file(certificate)
    context.use_privatekey_file(certificate)
    context.set_session_id(b"orvex-ftps-test")
    handler.ssl_context = context
    handler.authorizer = authorizer
    handler.tls_control_required = True
    handler.tls_data_required = True
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
