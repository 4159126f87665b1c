#!/usr/bin/env python3
"""A small stand-in for the server's plug-in host, for browser tests of a
plug-in library before it runs inside qhservice.

It loads the library with ctypes, lends it the language table, the style sheet
and a user table exactly as the contract header lays them out, and answers
one request at a time (the contract's single request thread): GET and POST
under /<plug-in>/ go to the library, /faces/ and /styles/ are served from the
program folder. Credentials are Basic; the 401 answer carries the challenge.
"""
import base64
import ctypes as C
import http.server
import os
import re
import sys
import urllib.parse

CONTRACT_VERSION = 1
BUFFER_SIZE = 1024
SEND_DOC, WILL_SEND_MYSELF, NOT_FOUND, NOT_AUTHORISED, FORBIDDEN = 0, 2, 3, 5, 6


class Text(C.Structure):
    _fields_ = [("data", C.c_char_p), ("length", C.c_size_t)]


class Table(C.Structure):
    _fields_ = [("records", C.POINTER(Text)), ("count", C.c_size_t)]


class TableBlock(C.Structure):
    _fields_ = [("language", Table), ("style_sheet", Table), ("users", Table),
                ("virtual_folders", Table)]


WRITE = C.CFUNCTYPE(C.c_int, C.c_void_p, C.POINTER(C.c_char), C.c_size_t)


class AnswerStream(C.Structure):
    _fields_ = [("context", C.c_void_p), ("write", WRITE)]


class Request(C.Structure):
    _fields_ = [("contract_version", C.c_uint32)] + [
        (name, Text) for name in ("method", "peer_address", "referer", "version", "path",
                                  "params", "document", "user_name", "password",
                                  "program_folder")
    ] + [("mobile", C.c_int), ("posted", Text), ("send_context", C.c_void_p),
         ("send_text", WRITE)]


def text(value: bytes) -> Text:
    return Text(value, len(value))


def table(records):
    array = (Text * max(len(records), 1))(*[text(r) for r in records])
    return Table(array, len(records)), array


def read_records(path):
    try:
        with open(path, "rb") as f:
            return [line for line in re.split(rb"\r\n|\r|\n", f.read()) if line]
    except OSError:
        return []


def field(record: bytes, key: bytes) -> bytes:
    m = re.search(rb"\{" + re.escape(key) + rb"=([^}]*)\}", record, re.IGNORECASE)
    return m.group(1) if m else b""


class Host:
    """The plug-in, its program folder and the tables it is lent."""

    def __init__(self, library, folder, users):
        self.lib = C.CDLL(library)
        assert self.lib.qh_plugin_contract_version() == CONTRACT_VERSION
        self.folder = folder.rstrip("/") + "/"
        self.language = read_records(self.folder + "lang/english")
        sheet = self.folder + "styles/default/style.sheet.txt"
        self.style = read_records(sheet)
        self.users = list(users)

    def user_record(self, name: bytes) -> bytes:
        for record in self.users:
            if name and field(record, b"user").lower() == name.lower():
                return record
        return b""

    def store_user_record(self, record: bytes):
        name = field(record, b"user")
        if not name:
            return
        for i, old in enumerate(self.users):
            if field(old, b"user").lower() == name.lower():
                self.users[i] = record
                return
        self.users.append(record)

    def call(self, method, path, params, user, password, body):
        out = bytearray()
        write = WRITE(lambda _ctx, data, length: out.extend(C.string_at(data, length)) or 0)
        lang, keep1 = table(self.language)
        style, keep2 = table(self.style)
        users, keep3 = table(self.users)
        block = TableBlock(lang, style, users, Table(None, 0))
        block_ref = C.pointer(block)
        answer = AnswerStream(None, write)
        record = C.create_string_buffer(self.user_record(user)[:BUFFER_SIZE - 1], BUFFER_SIZE)
        document = C.create_string_buffer(BUFFER_SIZE)
        status = C.c_uint8(WILL_SEND_MYSELF if method == b"POST" else SEND_DOC)
        values = dict(method=method, peer_address=b"127.0.0.1", referer=b"", version=b"HTTP/1.0",
                      path=path, params=params, document=b"", user_name=user, password=password,
                      program_folder=self.folder.encode())
        request = Request(CONTRACT_VERSION, *[text(values[k]) for k in values], 0, text(body),
                          None, write)
        if method == b"POST":
            rc = self.lib.PostDocument2(None, b"", None, C.byref(block_ref), C.byref(answer),
                                        record, C.byref(status), C.byref(request))
        else:
            rc = self.lib.GetDocument2(None, b"", None, C.byref(block_ref), C.byref(answer),
                                       record, document, C.byref(status), C.byref(request))
        if rc != 0:
            return NOT_FOUND, b""
        self.store_user_record(record.value)
        return status.value, bytes(out)


def handler_for(host: Host, prefix: str):
    class Handler(http.server.BaseHTTPRequestHandler):
        def credentials(self):
            auth = self.headers.get("Authorization", "")
            if not auth.startswith("Basic "):
                return b"", b""
            user, _, password = base64.b64decode(auth[6:]).partition(b":")
            return user, password

        def send_plain(self, code, body=b"", extra=()):
            self.send_response(code)
            for k, v in extra:
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def serve_file(self, path):
            name = os.path.normpath(urllib.parse.unquote(path)).lstrip("/")
            full = os.path.join(host.folder, name)
            if not name.startswith(("faces/", "styles/")) or not os.path.isfile(full):
                return self.send_plain(404)
            with open(full, "rb") as f:
                self.send_plain(200, f.read(), [("Content-Type", "image/gif")])

        def answer(self, method):
            path, _, query = self.path.partition("?")
            if not path.startswith(prefix):
                return self.serve_file(path)
            body = b""
            if method == b"POST":
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            user, password = self.credentials()
            status, stream = host.call(method, path.encode(), query.encode(), user, password, body)
            if status == WILL_SEND_MYSELF and stream:
                self.wfile.write(stream)
            elif status == NOT_AUTHORISED:
                self.send_plain(401, b"401", [("WWW-Authenticate", 'Basic realm="quillhaven"')])
            elif status == FORBIDDEN:
                self.send_plain(403)
            elif status != WILL_SEND_MYSELF:
                self.send_plain(404)

        def do_GET(self):
            self.answer(b"GET")

        def do_POST(self):
            self.answer(b"POST")

        def log_message(self, *args):
            pass

    return Handler


def serve(library, folder, users, prefix="/rooms/", port=0):
    """Starts the host on 127.0.0.1 and returns the server (serve_forever it)."""
    host = Host(library, folder, users)
    server = http.server.HTTPServer(("127.0.0.1", port), handler_for(host, prefix))
    server.host = host
    return server


if __name__ == "__main__":
    lib, folder, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    users = read_records(os.path.join(folder, "settings/user.db.txt"))
    serve(lib, folder, users, port=port).serve_forever()
