"""WebDAV on the published folders, against the real qhservice: the methods
through Python's http.client and curl, the access rules (read by the folder's
rule, write by its upload field or for administrators), confinement, dead
properties kept out of the owner's folder, locks, and the answers of the rest
of the site left as they were. With litmus installed, its suites run against
a writable folder.

Usage: dav_test.py <installed program folder>
"""

import base64
import http.client
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from installed_server import ProgramCopy  # noqa: E402

INSTALLED = sys.argv.pop(1) if len(sys.argv) > 1 else "build/testprog"
USERS = {"admin": "Adm1n-pass", "ann": "ann-pass", "bob": "bob-pass"}
D = "{DAV:}"


def credentials(user):
    return "Basic " + base64.b64encode(("%s:%s" % (user, USERS[user])).encode()).decode()


class DavServer(ProgramCopy):
    """A program folder of its own with two published folders: "family"
    (family and friends read, family may write) and "public" (anybody reads,
    only administrators write), and a file outside both that a link points at."""

    def __init__(self):
        super().__init__(INSTALLED, "qh-dav-")
        self.family = os.path.join(self.top, "family")
        self.public = os.path.join(self.top, "public")
        os.makedirs(os.path.join(self.family, "Sub"))
        os.makedirs(self.public)
        self.outside = os.path.join(self.top, "outside.txt")
        with open(self.outside, "w") as f:
            f.write("secret outside")
        os.symlink(self.outside, os.path.join(self.family, "leads-out.txt"))
        with open(os.path.join(self.family, "Grüße.txt"), "w") as f:
            f.write("hello")
        self.write("settings/system.db.txt",
                   "{const=serverconf}{bindip=127.0.0.1}{bindport=0}{firstrun=done}"
                   "{rootdir=[app]\\www}{defaultdoc=index.html}{style=default}{language=english}\r\n")
        self.write("settings/user.db.txt",
                   "{user=admin}{password=%s}{groups=admin}\r\n"
                   "{user=ann}{password=%s}{groups=family}\r\n"
                   "{user=bob}{password=%s}{groups=friends}\r\n" % (USERS["admin"], USERS["ann"], USERS["bob"]))
        self.write("settings/virtual.db.txt",
                   "{virtual=family}{directory=%s}{groups=admin-family-friends}{users=}{default=deny}"
                   "{type=folder}{upload=family}\r\n"
                   "{virtual=public}{directory=%s}{default=allow}{type=album}\r\n" % (self.family, self.public))
        self.start()

    def request(self, method, path, body=None, user=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        all_headers = dict(headers or {})
        if user:
            all_headers["Authorization"] = credentials(user)
        connection.request(method, path, body=body, headers=all_headers)
        answer = connection.getresponse()
        data = answer.read()
        connection.close()
        return answer.status, dict((k.lower(), v) for k, v in answer.getheaders()), data


def hrefs(body):
    return [urllib.parse.unquote(e.text) for e in ET.fromstring(body).iter(D + "href")]


class DavTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dav = DavServer()

    @classmethod
    def tearDownClass(cls):
        cls.dav.close()

    def call(self, method, path, body=None, user="ann", **headers):
        return self.dav.request(method, path, body, user, {k.replace("_", "-"): v for k, v in headers.items()})

    def test_options_names_both_classes(self):
        status, headers, _ = self.call("OPTIONS", "/dav/family/", user=None)
        self.assertEqual(status, 200)
        self.assertEqual(headers["dav"], "1, 2")
        self.assertIn("PROPFIND", headers["allow"])

    def test_propfind_lists_names_encoded_and_no_link_out(self):
        status, _, body = self.call("PROPFIND", "/dav/family/", Depth="1")
        self.assertEqual(status, 207)
        names = hrefs(body)
        self.assertIn("/dav/family/Grüße.txt", names)
        self.assertIn("/dav/family/Sub/", names)
        self.assertNotIn("/dav/family/leads-out.txt", names)
        raw = body.decode()
        self.assertIn("/dav/family/Gr%C3%BC%C3%9Fe.txt", raw, "names are percent-encoded UTF-8 in hrefs")
        self.assertIn("<D:displayname>Grüße.txt</D:displayname>", raw)
        # The top lists the folders the user may read.
        status, _, body = self.call("PROPFIND", "/dav/", user="bob", Depth="1")
        self.assertEqual(status, 207)
        self.assertEqual(set(hrefs(body)), {"/dav/", "/dav/family/", "/dav/public/"})

    def test_depth_infinity_and_bad_bodies_are_refused(self):
        for depth in ("infinity", None):
            headers = {"Depth": depth} if depth else {}
            status, _, body = self.call("PROPFIND", "/dav/family/", **headers)
            self.assertEqual(status, 403, depth)
            self.assertIn(b"propfind-finite-depth", body)
        cases = [
            ("PROPFIND", b"<not-xml", {"Depth": "0"}, 400),
            ("PROPFIND", b'<?xml version="1.0"?><!DOCTYPE a [<!ENTITY e "x">]><D:propfind xmlns:D="DAV:">'
                         b"<D:allprop/></D:propfind>", {"Depth": "0"}, 400),
            ("MKCOL", b"<x/>", {}, 415),
        ]
        for method, body, headers, expected in cases:
            status, _, _ = self.call(method, "/dav/family/new-folder", body, **headers)
            self.assertEqual(status, expected, (method, body))
        # A body past the limit is refused from its headers, before it is sent.
        with socket.create_connection(("127.0.0.1", self.dav.port), timeout=30) as s:
            s.sendall(b"PROPFIND /dav/family/ HTTP/1.1\r\nHost: x\r\nDepth: 0\r\nAuthorization: %s\r\n"
                      b"Content-Length: %d\r\n\r\n" % (credentials("ann").encode(), 2 << 20))
            self.assertTrue(s.recv(100).startswith(b"HTTP/1.1 413 "))

    def test_sign_in_and_rights(self):
        status, headers, _ = self.call("PROPFIND", "/dav/family/", user=None, Depth="0")
        self.assertEqual(status, 401)
        self.assertIn('realm="quillhaven"', headers["www-authenticate"])
        self.assertEqual(self.call("PROPFIND", "/dav/family/", Depth="0")[0], 207)
        self.assertEqual(self.call("PROPFIND", "/dav/nothing/", Depth="0")[0], 404)
        # bob may read the family folder but not change it.
        self.assertEqual(self.call("GET", "/dav/family/Grüße.txt".replace("ü", "%C3%BC").replace("ß", "%C3%9F"),
                                   user="bob")[0], 200)
        lock = (b'<?xml version="1.0"?><D:lockinfo xmlns:D="DAV:"><D:lockscope><D:exclusive/></D:lockscope>'
                b"<D:locktype><D:write/></D:locktype></D:lockinfo>")
        patch = (b'<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:"><D:set><D:prop>'
                 b'<x:a xmlns:x="urn:x">1</x:a></D:prop></D:set></D:propertyupdate>')
        for method, body, headers in [("PUT", b"x", {}), ("DELETE", None, {}), ("MKCOL", None, {}),
                                      ("MOVE", None, {"Destination": "/dav/family/moved"}),
                                      ("PROPPATCH", patch, {}), ("LOCK", lock, {})]:
            target = "/dav/family/Sub" if method != "MKCOL" else "/dav/family/bobs"
            status, _, _ = self.call(method, target, body, user="bob", **headers)
            self.assertEqual(status, 403, method)
        # Anybody reads the public folder; a visitor asked to write is asked to sign in.
        self.assertEqual(self.call("PROPFIND", "/dav/public/", user=None, Depth="0")[0], 207)
        self.assertEqual(self.call("PUT", "/dav/public/x.txt", b"x", user=None)[0], 401)
        self.assertEqual(self.call("PUT", "/dav/public/x.txt", b"x", user="ann")[0], 403)
        self.assertEqual(self.call("PUT", "/dav/public/x.txt", b"x", user="admin")[0], 201)
        # Another site's page cannot make a visitor's browser change anything.
        self.assertEqual(self.call("PUT", "/dav/family/x.txt", b"x", Sec_Fetch_Site="cross-site")[0], 403)
        self.assertEqual(self.call("PROPFIND", "/dav/family/", Depth="0", Sec_Fetch_Site="cross-site")[0], 207)
        # A copy lands only where the user may write.
        self.assertEqual(self.call("COPY", "/dav/family/Sub", Destination="/dav/public/Sub")[0], 403)

    def test_put_streams_a_large_file_whole(self):
        data = os.urandom(3 << 20) + "é".encode()
        self.assertEqual(self.call("PUT", "/dav/family/big.bin", data)[0], 201)
        with open(os.path.join(self.dav.family, "big.bin"), "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(self.call("PUT", "/dav/family/big.bin", data[:10])[0], 204)
        status, _, body = self.call("GET", "/dav/family/big.bin")
        self.assertEqual((status, body), (200, data[:10]))
        # Chunked, as streaming clients send it.
        connection = http.client.HTTPConnection("127.0.0.1", self.dav.port, timeout=30)
        connection.request("PUT", "/dav/family/chunked.bin", body=iter([data[:1000], data[1000:70000]]),
                           headers={"Authorization": credentials("ann")}, encode_chunked=True)
        self.assertEqual(connection.getresponse().status, 201)
        with open(os.path.join(self.dav.family, "chunked.bin"), "rb") as f:
            self.assertEqual(f.read(), data[:70000])
        self.assertEqual(self.partials(), [])
        # A client that goes in the middle of its body leaves nothing behind.
        with socket.create_connection(("127.0.0.1", self.dav.port), timeout=30) as s:
            s.sendall(b"PUT /dav/family/cut.bin HTTP/1.1\r\nHost: x\r\nAuthorization: %s\r\n"
                      b"Content-Length: 100000\r\n\r\n" % credentials("ann").encode() + b"x" * 5000)
            deadline = time.monotonic() + 20
            while not self.partials() and time.monotonic() < deadline:
                time.sleep(0.02)
            self.assertEqual(len(self.partials()), 1, "the body goes to a temporary file as it arrives")
        deadline = time.monotonic() + 20
        while self.partials() and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(self.partials(), [])
        self.assertFalse(os.path.exists(os.path.join(self.dav.family, "cut.bin")))
        self.assertEqual(self.call("PUT", "/dav/family/Sub", b"x")[0], 405)
        self.assertEqual(self.call("PUT", "/dav/family/none/x.txt", b"x")[0], 409)

    def partials(self):
        return [n for n in os.listdir(self.dav.family) if n.startswith(".qhdav-")]

    def test_uploaded_pages_are_inert(self):
        self.assertEqual(self.call("PUT", "/dav/family/page.html", b"<script>alert(1)</script>")[0], 201)
        status, headers, _ = self.call("GET", "/dav/family/page.html")
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-type"], "application/octet-stream")
        self.assertEqual(headers["content-disposition"], "attachment")
        self.assertEqual(headers["content-security-policy"], "sandbox")
        # The web side serves the folder's files inert too: a folder that takes
        # uploads holds what visitors wrote.
        status, headers, _ = self.call("GET", "/family/page.html")
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-disposition"], "attachment")

    def test_names_that_climb_out_are_refused(self):
        for path in ("/dav/family/%2e%2e/outside.txt", "/dav/family/a%2f..%2f..%2foutside.txt",
                     "/dav/family/a%5c..%5coutside.txt", "/dav/family/x%00.txt", "/dav/family/%zz"):
            status, _, body = self.call("GET", path)
            self.assertIn(status, (400, 404), path)
            self.assertNotIn(b"secret", body)
        self.assertEqual(self.call("GET", "/dav/family/leads-out.txt")[0], 404)
        self.assertEqual(self.call("PUT", "/dav/family/leads-out.txt/x", b"x")[0], 409)
        with open(self.dav.outside) as f:
            self.assertEqual(f.read(), "secret outside")

    def test_collections_copy_move_and_delete(self):
        self.assertEqual(self.call("MKCOL", "/dav/family/Tree")[0], 201)
        self.assertEqual(self.call("MKCOL", "/dav/family/Tree")[0], 405)
        self.assertEqual(self.call("PUT", "/dav/family/Tree/a.txt", b"a")[0], 201)
        self.assertEqual(self.call("COPY", "/dav/family/Tree", Destination="/dav/family/Copy")[0], 201)
        with open(os.path.join(self.dav.family, "Copy", "a.txt"), "rb") as f:
            self.assertEqual(f.read(), b"a")
        self.assertEqual(self.call("MOVE", "/dav/family/Tree", Destination="/dav/family/Copy",
                                   Overwrite="F")[0], 412)
        host = "http://127.0.0.1:%d" % self.dav.port
        self.assertEqual(self.call("MOVE", "/dav/family/Tree", Destination=host + "/dav/family/Copy")[0], 204)
        self.assertFalse(os.path.exists(os.path.join(self.dav.family, "Tree")))
        self.assertEqual(self.call("MOVE", "/dav/family/Copy", Destination="/family/Elsewhere")[0], 502)
        self.assertEqual(self.call("MOVE", "/dav/family/Copy", Destination="http://other.example/dav/family/x")[0],
                         502)
        self.assertEqual(self.call("MOVE", "/dav/family/Copy", Destination="/dav/family/Copy/inside")[0], 403)
        self.assertEqual(self.call("DELETE", "/dav/family/Copy")[0], 204)
        self.assertEqual(self.call("DELETE", "/dav/family/Copy")[0], 404)
        self.assertEqual(self.call("DELETE", "/dav/family/")[0], 403)

    def test_dead_properties_live_in_the_program_folder(self):
        self.assertEqual(self.call("PUT", "/dav/family/p.txt", b"p")[0], 201)
        patch = ('<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:"><D:set><D:prop>'
                 '<x:colour xmlns:x="urn:example"><x:v>grün</x:v></x:colour></D:prop></D:set>'
                 "</D:propertyupdate>").encode()
        status, _, body = self.call("PROPPATCH", "/dav/family/p.txt", patch)
        self.assertEqual(status, 207)
        self.assertIn(b"200 OK", body)
        self.assertEqual(self.call("MOVE", "/dav/family/p.txt", Destination="/dav/family/q.txt")[0], 201)
        find = (b'<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:prop><x:colour xmlns:x="urn:example"/>'
                b"</D:prop></D:propfind>")
        status, _, body = self.call("PROPFIND", "/dav/family/q.txt", find, Depth="0")
        self.assertEqual(status, 207)
        value = ET.fromstring(body).find(".//{urn:example}colour/{urn:example}v")
        self.assertEqual(value.text, "grün")
        stored = open(os.path.join(self.dav.folder, "var/davprops.txt"), encoding="utf-8").read()
        self.assertIn("family/q.txt", stored)
        self.assertEqual(sorted(n for n in os.listdir(self.dav.family) if n.startswith(".")), [])
        # A live property cannot be set; nothing of the request is kept.
        protected = patch.replace(b'<x:colour xmlns:x="urn:example"><x:v>gr\xc3\xbcn</x:v></x:colour>',
                                  b"<D:getetag>x</D:getetag>")
        status, _, body = self.call("PROPPATCH", "/dav/family/q.txt", protected)
        self.assertIn(b"403 Forbidden", body)

    def test_locks_guard_writes(self):
        lock = (b'<?xml version="1.0"?><D:lockinfo xmlns:D="DAV:"><D:lockscope><D:exclusive/></D:lockscope>'
                b"<D:locktype><D:write/></D:locktype><D:owner>ann</D:owner></D:lockinfo>")
        status, headers, body = self.call("LOCK", "/dav/family/locked.txt", lock, Timeout="Second-60")
        self.assertEqual(status, 201)
        token = headers["lock-token"]
        self.assertRegex(token, r"^<opaquelocktoken:[0-9a-f-]{36}>$")
        self.assertIn(b"Second-60", body)
        self.assertEqual(self.call("LOCK", "/dav/family/locked.txt", lock, user="admin")[0], 423)
        self.assertEqual(self.call("PUT", "/dav/family/locked.txt", b"x", user="admin")[0], 423)
        self.assertEqual(self.call("DELETE", "/dav/family/locked.txt")[0], 423)
        self.assertEqual(self.call("PUT", "/dav/family/locked.txt", b"x", If="(<opaquelocktoken:wrong>)")[0], 412)
        self.assertEqual(self.call("PUT", "/dav/family/locked.txt", b"x", If="(%s)" % token)[0], 204)
        self.assertEqual(self.call("UNLOCK", "/dav/family/locked.txt", Lock_Token="<opaquelocktoken:wrong>")[0], 409)
        self.assertEqual(self.call("UNLOCK", "/dav/family/locked.txt", Lock_Token=token)[0], 204)
        self.assertEqual(self.call("DELETE", "/dav/family/locked.txt")[0], 204)

    def test_other_addresses_answer_as_before(self):
        # Bodies on methods other than POST, outside /dav/, stay refused; other
        # methods there stay unknown.
        self.assertEqual(self.call("PUT", "/family/x.txt", b"x")[0], 400)
        self.assertEqual(self.call("OPTIONS", "/", user=None)[0], 404)
        self.assertEqual(self.call("PROPFIND", "/family/", user=None, Depth="0")[0], 404)
        self.assertEqual(self.call("GET", "/davx", user=None)[0], 404)

    def test_curl_speaks_webdav(self):
        out = subprocess.run(["curl", "-s", "-u", "ann:" + USERS["ann"], "-X", "PROPFIND", "-H", "Depth: 1",
                              "-o", "/dev/null", "-w", "%{http_code}",
                              "http://127.0.0.1:%d/dav/family/" % self.dav.port],
                             capture_output=True, text=True, timeout=30)
        self.assertEqual(out.stdout, "207")
        source = os.path.join(self.dav.top, "upload é.txt")
        with open(source, "wb") as f:
            f.write(b"by curl\n" * 1000)
        out = subprocess.run(["curl", "-s", "-u", "ann:" + USERS["ann"], "-T", source, "-w", "%{http_code}",
                              "-o", "/dev/null", "http://127.0.0.1:%d/dav/family/%s" %
                              (self.dav.port, urllib.parse.quote("upload é.txt"))],
                             capture_output=True, text=True, timeout=30)
        self.assertEqual(out.stdout, "201")
        with open(os.path.join(self.dav.family, "upload é.txt"), "rb") as f:
            self.assertEqual(f.read(), b"by curl\n" * 1000)

    @unittest.skipUnless(shutil.which("cadaver"), "cadaver is not installed")
    def test_cadaver_round_trip_with_non_ascii_names(self):
        home = tempfile.mkdtemp(prefix="qh-cadaver-")
        try:
            with open(os.path.join(home, ".netrc"), "w") as f:
                f.write("machine 127.0.0.1 login ann password %s\n" % USERS["ann"])
            os.chmod(os.path.join(home, ".netrc"), 0o600)
            data = os.urandom(200000)
            with open(os.path.join(home, "Käse ü.bin"), "wb") as f:
                f.write(data)
            commands = ("mkcol Größe\ncd Größe\nput '{0}/Käse ü.bin' 'Käse ü.bin'\nls\n"
                        "propset 'Käse ü.bin' farbe blau\npropget 'Käse ü.bin' farbe\nlock 'Käse ü.bin'\n"
                        "unlock 'Käse ü.bin'\ncopy 'Käse ü.bin' k2.bin\nmove k2.bin k3.bin\n"
                        "get k3.bin '{0}/back.bin'\nrm k3.bin\nquit\n").format(home)
            out = subprocess.run(["cadaver", "http://127.0.0.1:%d/dav/family/" % self.dav.port], input=commands,
                                 capture_output=True, text=True, timeout=120, env=dict(os.environ, HOME=home))
            self.assertNotIn("failed", out.stdout)
            self.assertIn("Value of farbe is: blau", out.stdout)
            with open(os.path.join(home, "back.bin"), "rb") as f:
                self.assertEqual(f.read(), data)
            self.assertEqual(os.listdir(os.path.join(self.dav.family, "Größe")), ["Käse ü.bin"])
        finally:
            shutil.rmtree(home)

    @unittest.skipUnless(shutil.which("rclone"), "rclone is not installed")
    def test_rclone_copies_a_tree_in_and_out_byte_for_byte(self):
        work = tempfile.mkdtemp(prefix="qh-rclone-")
        try:
            tree = os.path.join(work, "tree")
            for name, size in (("a.bin", 100000), ("Ünïcode/ß é.txt", 5000), ("Ünïcode/deep/z", 0)):
                path = os.path.join(tree, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(os.urandom(size))
            password = subprocess.run(["rclone", "obscure", USERS["ann"]], capture_output=True, text=True,
                                      check=True).stdout.strip()
            remote = ":webdav,url='http://127.0.0.1:%d/dav/family',user=ann,pass='%s':rclone" % (self.dav.port,
                                                                                               password)
            env = dict(os.environ, RCLONE_CONFIG=os.path.join(work, "none.conf"))
            for command in (["copy", tree, remote], ["check", tree, remote],
                            ["copy", remote, os.path.join(work, "back")]):
                out = subprocess.run(["rclone", "--low-level-retries", "1", "--retries", "1"] + command,
                                     capture_output=True, text=True, timeout=120, env=env)
                self.assertEqual(out.returncode, 0, out.stderr)
            self.assertEqual(subprocess.run(["diff", "-r", tree, os.path.join(work, "back")]).returncode, 0)
        finally:
            shutil.rmtree(work)

    @unittest.skipUnless(shutil.which("litmus"), "litmus is not installed")
    def test_litmus(self):
        os.makedirs(os.path.join(self.dav.family, "litmus"), exist_ok=True)
        work = tempfile.mkdtemp(prefix="qh-litmus-")
        try:
            out = subprocess.run(["litmus", "-k", "http://127.0.0.1:%d/dav/family/litmus/" % self.dav.port,
                                  "ann", USERS["ann"]], capture_output=True, text=True, timeout=300, cwd=work)
        finally:
            shutil.rmtree(work)
        sys.stderr.write(out.stdout[-3000:])
        summaries = re.findall(r"<- summary for `(\w+)': of (\d+) tests run: (\d+) passed, (\d+) failed", out.stdout)
        self.assertEqual({s[0] for s in summaries}, {"basic", "copymove", "props", "locks", "http"}, out.stdout)
        for name, run, passed, failed in summaries:
            self.assertEqual(failed, "0", "litmus %s:\n%s" % (name, out.stdout))


if __name__ == "__main__":
    unittest.main(verbosity=2)
