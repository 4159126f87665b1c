"""Resumable uploads from the browser (tus 1.0 at /~u/) against the real
qhservice from the installed program folder: creation, pieces, a resume after
a dropped connection, wrong offsets, who may upload, the quota, the
cross-site rule, names that try to leave the folder or that exist, partial
files that nothing lists or serves, and uploaded pages served inert.

Usage: browser_upload_test.py <installed program folder>
"""

import base64
import http.client
import os
import re
import socket
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from installed_server import ProgramCopy  # noqa: E402

INSTALLED = sys.argv.pop(1) if len(sys.argv) > 1 else "build/testprog"
PICTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "seeds", "jpeg_fuzz", "a.jpg")
USERS = {"admin": "Adm1n-pass", "ann": "ann-pass", "bob": "bob-pass"}
QUOTA_MIB = 8


def credentials(user):
    return "Basic " + base64.b64encode(("%s:%s" % (user, USERS[user])).encode()).decode()


def metadata(**values):
    return ",".join("%s %s" % (k, base64.b64encode(v.encode()).decode()) for k, v in values.items())


class UploadServer(ProgramCopy):
    """A program folder of its own: "family" (family and friends read, family
    may upload), "public" (anybody reads, nobody uploads) and "private" (only
    admin reads, yet its upload field names family)."""

    def __init__(self):
        super().__init__(INSTALLED, "qh-upload-")
        self.family = os.path.join(self.top, "family")
        self.public = os.path.join(self.top, "public")
        self.private = os.path.join(self.top, "private")
        for path in (self.family, self.public, self.private):
            os.makedirs(path)
        self.write("settings/system.db.txt",
                   "{const=serverconf}{bindip=127.0.0.1}{bindport=0}{firstrun=done}{uploadquota=%d}"
                   "{rootdir=[app]\\www}{defaultdoc=index.html}{style=default}{language=english}\r\n" % QUOTA_MIB)
        self.write("settings/user.db.txt",
                   "{user=admin}{password=%s}{groups=admin}\r\n"
                   "{user=ann}{password=%s}{groups=family}\r\n"
                   "{user=bob}{password=%s}{groups=friends}\r\n" % (USERS["admin"], USERS["ann"], USERS["bob"]))
        self.write("settings/virtual.db.txt",
                   "{virtual=family}{directory=%s}{groups=admin-family-friends}{users=}{default=deny}"
                   "{type=album}{upload=family}\r\n"
                   "{virtual=public}{directory=%s}{default=allow}{type=album}\r\n"
                   "{virtual=private}{directory=%s}{groups=admin}{default=deny}{type=folder}{upload=family}\r\n"
                   % (self.family, self.public, self.private))
        self.start()

    def request(self, method, path, body=None, user="ann", **headers):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        lines = {k.replace("_", "-"): v for k, v in headers.items()}
        if user:
            lines["Authorization"] = credentials(user)
        connection.request(method, path, body=body, headers=lines)
        answer = connection.getresponse()
        data = answer.read()
        connection.close()
        return answer.status, {k.lower(): v for k, v in answer.getheaders()}, data


class UploadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = UploadServer()

    @classmethod
    def tearDownClass(cls):
        cls.site.close()

    def create(self, name, length, folder="/family/", user="ann", **extra):
        return self.site.request("POST", "/~u/", user=user, Tus_Resumable="1.0.0", Upload_Length=str(length),
                                 Upload_Metadata=metadata(filename=name, folder=folder, **extra))

    def created(self, name, length, **extra):
        status, headers, body = self.create(name, length, **extra)
        self.assertEqual(status, 201, body)
        return headers["location"]

    def patch(self, address, offset, data, user="ann", **extra):
        lines = dict(Tus_Resumable="1.0.0", Upload_Offset=str(offset), Content_Type="application/offset+octet-stream")
        lines.update(extra)
        return self.site.request("PATCH", address, data, user=user, **lines)

    def offset(self, address, user="ann"):
        status, headers, _ = self.site.request("HEAD", address, user=user, Tus_Resumable="1.0.0")
        self.assertEqual(status, 200)
        return int(headers["upload-offset"])

    def upload(self, name, data, **extra):
        address = self.created(name, len(data), **extra)
        status, headers, body = self.patch(address, 0, data)
        self.assertEqual(status, 204, body)
        return urllib.parse.unquote(headers["upload-name"])

    def test_pieces_make_the_file_under_its_name_only_when_whole(self):
        data = os.urandom(300_000)
        address = self.created("pieces.bin", len(data))
        self.assertTrue(address.startswith("/~u/"))
        for start in range(0, len(data), 100_000):
            self.assertFalse(os.path.exists(os.path.join(self.site.family, "pieces.bin")))
            status, headers, _ = self.patch(address, start, data[start:start + 100_000])
            self.assertEqual(status, 204)
            self.assertEqual(int(headers["upload-offset"]), start + 100_000)
        self.assertEqual(headers["upload-name"], "pieces.bin")
        with open(os.path.join(self.site.family, "pieces.bin"), "rb") as f:
            self.assertEqual(f.read(), data)
        # Finished: the upload is gone, and nothing partial is left.
        status, _, _ = self.site.request("HEAD", address, Tus_Resumable="1.0.0")
        self.assertEqual(status, 404)
        self.assertNotIn(".qhdav-up-%s.part" % address.rsplit("/", 1)[1], os.listdir(self.site.family))

    def test_resume_after_a_dropped_connection(self):
        data = os.urandom(2_000_000)
        address = self.created("dropped.bin", len(data))
        # Half the piece, then the connection goes.
        sent = 1_200_000
        raw = socket.create_connection(("127.0.0.1", self.site.port))
        raw.sendall(("PATCH %s HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: %s\r\nTus-Resumable: 1.0.0\r\n"
                     "Upload-Offset: 0\r\nContent-Type: application/offset+octet-stream\r\n"
                     "Content-Length: %d\r\n\r\n" % (address, credentials("ann"), len(data))).encode())
        raw.sendall(data[:sent])
        raw.close()
        # The server keeps what arrived; the offset stops where the bytes did.
        deadline = time.monotonic() + 30
        while self.offset(address) < sent and time.monotonic() < deadline:
            time.sleep(0.05)
        offset = self.offset(address)
        self.assertEqual(offset, sent)
        status, headers, _ = self.patch(address, offset, data[offset:])
        self.assertEqual(status, 204)
        with open(os.path.join(self.site.family, "dropped.bin"), "rb") as f:
            self.assertEqual(f.read(), data)

    def test_wrong_offset_answers_409_with_the_current_one(self):
        address = self.created("offset.bin", 10)
        self.assertEqual(self.patch(address, 0, b"12345")[0], 204)
        for wrong in (0, 3, 7):
            status, headers, body = self.patch(address, wrong, b"xyz")
            self.assertEqual(status, 409, wrong)
            self.assertEqual(headers["upload-offset"], "5")
            self.assertIn(b"does not start", body)
        status, _, _ = self.patch(address, 5, b"123456")
        self.assertEqual(status, 413, "a piece past the length")
        self.assertEqual(self.offset(address), 5)

    def test_who_may_upload(self):
        cases = [
            ("a visitor", None, "/family/", 401),
            ("a reader the field does not name", "bob", "/family/", 403),
            ("a folder without the field, even for admin", "admin", "/public/", 403),
            ("a named user who may not read the folder", "ann", "/private/", 404),
            ("no such folder", "ann", "/family/nothing/", 404),
            ("the site's own folders have no upload field", "ann", "/usr/", 403),
        ]
        for label, user, folder, expected in cases:
            status, _, _ = self.create("who.txt", 3, folder=folder, user=user)
            self.assertEqual(status, expected, label)
        self.assertFalse(os.listdir(self.site.public) + os.listdir(self.site.private))

    def test_an_upload_is_its_makers_alone(self):
        address = self.created("mine.txt", 4)
        self.assertEqual(self.site.request("HEAD", address, user="bob", Tus_Resumable="1.0.0")[0], 404)
        self.assertEqual(self.patch(address, 0, b"evil", user="bob")[0], 404)
        self.assertEqual(self.site.request("DELETE", address, user="bob", Tus_Resumable="1.0.0")[0], 404)
        self.assertEqual(self.site.request("DELETE", address, Tus_Resumable="1.0.0")[0], 204)
        self.assertEqual(self.site.request("HEAD", address, Tus_Resumable="1.0.0")[0], 404)

    def test_a_file_deleted_no_longer_counts_against_the_quota(self):
        piece = b"q" * (6 << 20)
        address = self.created("quota-a.bin", len(piece))
        status, headers, _ = self.patch(address, 0, piece)
        self.assertEqual(status, 204)
        placed = os.path.join(self.site.family, urllib.parse.unquote(headers["upload-name"]))
        self.assertEqual(self.create("quota-b.bin", len(piece))[0], 413, "6 + 6 MiB is over the 8 MiB quota")
        os.remove(placed)
        address = self.created("quota-b.bin", len(piece))
        self.assertEqual(self.site.request("DELETE", address, Tus_Resumable="1.0.0")[0], 204)

    def test_quota_and_protocol_errors(self):
        status, _, body = self.create("huge.bin", (QUOTA_MIB + 1) << 20)
        self.assertEqual(status, 413)
        self.assertIn(b"quota", body)
        status, _, _ = self.site.request("POST", "/~u/", Upload_Length="3",
                                         Upload_Metadata=metadata(filename="v.txt", folder="/family/"))
        self.assertEqual(status, 412, "no Tus-Resumable")
        self.assertEqual(self.site.request("GET", "/~u/")[0], 405)
        status, _, _ = self.site.request("POST", "/~u/", Tus_Resumable="1.0.0", Upload_Length="x",
                                         Upload_Metadata=metadata(filename="v.txt", folder="/family/"))
        self.assertEqual(status, 400)
        address = self.created("type.txt", 3)
        self.assertEqual(self.patch(address, 0, b"abc", Content_Type="text/plain")[0], 415)
        status, headers, _ = self.site.request("OPTIONS", "/~u/", user=None)
        self.assertEqual(status, 204)
        self.assertIn("creation", headers["tus-extension"])

    def test_cross_site_requests_are_refused(self):
        address = self.created("cross.txt", 3)
        foreign = {"Origin": "http://elsewhere.example", "Sec-Fetch-Site": "cross-site"}
        status, _, _ = self.site.request("POST", "/~u/", Tus_Resumable="1.0.0", Upload_Length="3",
                                         Upload_Metadata=metadata(filename="c.txt", folder="/family/"), **foreign)
        self.assertEqual(status, 403)
        self.assertEqual(self.patch(address, 0, b"abc", **foreign)[0], 403)
        self.assertEqual(self.offset(address), 0)

    def test_names_that_leave_the_folder_or_hide(self):
        for name in ("../escape.txt", "a/b.txt", "..", ".hidden", "back\\slash.txt", "nul\x01.txt",
                     "x.jpg.x32.jpg", ""):
            status, _, _ = self.create(name, 3)
            self.assertEqual(status, 400, repr(name))
        for folder in ("/family/../public/", "/family/..%2f", "family/", "/family/Sub"):
            status, _, _ = self.create("climb.txt", 3, folder=folder)
            self.assertNotEqual(status, 201, folder)
        self.assertEqual(os.listdir(self.site.public), [])
        self.assertFalse(os.path.exists(os.path.join(self.site.top, "escape.txt")))

    def test_a_name_that_exists_gets_a_number_unless_replacing(self):
        self.assertEqual(self.upload("photo.jpg", b"first"), "photo.jpg")
        self.assertEqual(self.upload("photo.jpg", b"second"), "photo (2).jpg")
        self.assertEqual(self.upload("photo.jpg", b"third"), "photo (3).jpg")
        self.assertEqual(self.upload("photo.jpg", b"fourth", replace=""), "photo.jpg")
        with open(os.path.join(self.site.family, "photo.jpg"), "rb") as f:
            self.assertEqual(f.read(), b"fourth")
        with open(os.path.join(self.site.family, "photo (2).jpg"), "rb") as f:
            self.assertEqual(f.read(), b"second")

    def test_a_partial_file_is_neither_listed_nor_served(self):
        self.upload("whole.txt", b"whole")
        address = self.created("half.txt", 10)
        self.assertEqual(self.patch(address, 0, b"12345")[0], 204)
        partial = [n for n in os.listdir(self.site.family) if n.startswith(".qhdav-up-")]
        self.assertEqual(len(partial), 1)
        self.assertEqual(partial[0], ".qhdav-up-%s.part" % address.rsplit("/", 1)[1])
        status, _, page = self.site.request("GET", "/family/plist.0-10")
        self.assertEqual(status, 200)
        self.assertIn(b"whole.txt", page)
        self.assertNotIn(b"qhdav", page)
        status, _, body = self.site.request("PROPFIND", "/dav/family/", Depth="1")
        self.assertEqual(status, 207)
        self.assertNotIn(b"qhdav", body)
        status, _, archive = self.site.request("GET", "/family/?download=zip")
        self.assertNotIn(b"qhdav", archive)
        for path in ("/family/" + partial[0], "/family/" + urllib.parse.quote(partial[0])):
            self.assertEqual(self.site.request("GET", path)[0], 404, path)

    def test_only_an_uploader_sees_the_panel_and_nothing_else_changes(self):
        pages = {user: self.site.request("GET", "/family/plist.0-10", user=user)[2] for user in ("ann", "bob")}
        panel = re.search(rb'<link rel="stylesheet" href="/styles/upload.css">.*?</script>\r\n', pages["ann"], re.S)
        self.assertIsNotNone(panel)
        self.assertIn(b'data-folder="/family/"', panel.group(0))
        self.assertNotIn(b"qh-upload", pages["bob"])
        self.assertEqual(pages["ann"].replace(panel.group(0), b""), pages["bob"])

    def test_a_new_picture_gets_its_thumbnail_ahead(self):
        with open(PICTURE, "rb") as f:
            self.assertEqual(self.upload("Neu.jpg", f.read()), "Neu.jpg")
        thumbnail = os.path.join(self.site.family, "Neu.jpg.xix.jpg")
        deadline = time.monotonic() + 30
        while not os.path.exists(thumbnail) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(thumbnail))

    def test_an_uploaded_page_is_served_inert(self):
        self.upload("page.html", b"<script>document.title='ran'</script>")
        status, headers, body = self.site.request("GET", "/family/page.html")
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-disposition"], "attachment")
        self.assertEqual(headers["content-security-policy"], "sandbox")


if __name__ == "__main__":
    unittest.main(verbosity=2)
