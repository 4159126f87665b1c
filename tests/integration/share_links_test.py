"""Share links on the installed qhservice: a signed-in user makes a link to a
folder or file he may read; a visitor without an account opens it, sees what
it names and nothing above or beside it; a password keeps it shut until given;
an expired or revoked link answers 404; a link another site's page tries to
make is refused; and the request log names a link by its short id only.

Usage: share_links_test.py <installed program folder>
"""
import base64
import glob
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.parse
import urllib.request
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from installed_server import start  # noqa: E402

INSTALLED = sys.argv.pop(1) if len(sys.argv) > 1 else "build/testprog"
# A small picture the thumbnail maker reads.
JPEG_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "seeds", "jpeg_fuzz", "a.jpg")
LINK = re.compile(r'href="(http://[^"]+/~s/([A-Za-z0-9_-]{22})/)"')


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None


class SharedSite(unittest.TestCase):
    serverconf = b""

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="qh-share-")
        self.folder = os.path.join(self.top, "prog")
        shutil.copytree(INSTALLED, self.folder, symlinks=True)
        self.family = os.path.join(self.top, "family")
        write(os.path.join(self.family, "2024", "beach.txt"), b"sand and sea")
        write(os.path.join(self.family, "2024", "sub", "deep.txt"), b"further down")
        write(os.path.join(self.family, "2023", "sibling.txt"), b"the year before")
        write(os.path.join(self.family, "top.txt"), b"above the shared folder")
        write(os.path.join(self.family, "2024", "page.htt"), b"@:SYS.DATE:@")
        write(os.path.join(self.folder, "settings/system.db.txt"),
              b"{const=serverconf}{bindip=127.0.0.1}{bindport=0}{firstrun=done}{rootdir=[app]\\www}"
              b"{defaultdoc=index.html}{style=default}{language=english}" + self.serverconf + b"\r\n")
        write(os.path.join(self.folder, "settings/virtual.db.txt"),
              ("{virtual=family}{directory=%s}{type=album}{default=deny}{groups=family,admin}\r\n"
               % self.family).encode())
        write(os.path.join(self.folder, "settings/user.db.txt"),
              b"{user=anna}{password=annapw}{groups=family}{enabled=enabled}\r\n"
              b"{user=boss}{password=bosspw}{groups=admin}{enabled=enabled}\r\n"
              b"{user=otto}{password=ottopw}{groups=friends}{enabled=enabled}\r\n")
        self.server, self.port = start(self.folder)

    def tearDown(self):
        self.server.terminate()
        self.server.wait(timeout=20)
        shutil.rmtree(self.top)

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def request(self, path, user=None, data=None, headers=None):
        request = urllib.request.Request(self.url(path), data=data, headers=dict(headers or {}))
        if user:
            request.add_header("Authorization", "Basic " + base64.b64encode(
                ("%s:%spw" % (user, user)).encode()).decode())
        try:
            with urllib.request.build_opener(NoRedirect).open(request, timeout=60) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as refused:
            return refused.code, refused.read()

    def make(self, user, path, expires="1d", password=""):
        form = urllib.parse.urlencode({"action": "create", "path": path, "expires": expires,
                                       "password": password}).encode()
        status, page = self.request("/~s/mine", user, form)
        self.assertEqual(status, 200)
        found = LINK.search(page.decode())
        return found.group(2) if found else page.decode()



class ShareLinksTest(SharedSite):
    def test_a_folder_link_opens_without_an_account_and_shows_only_its_folder(self):
        self.assertEqual(self.request("/family/2024/beach.txt")[0], 401)
        token = self.make("anna", "/family/2024/")
        self.assertEqual(len(token), 22, token)
        status, page = self.request("/~s/%s/" % token)
        self.assertEqual(status, 200)
        page = page.decode()
        self.assertIn("beach.txt", page)
        self.assertIn("sub/", page)
        self.assertNotIn("page.htt", page)
        self.assertIn('name="referrer" content="no-referrer"', page)
        self.assertEqual(self.request("/~s/%s/beach.txt" % token), (200, b"sand and sea"))
        self.assertEqual(self.request("/~s/%s/sub/deep.txt" % token), (200, b"further down"))
        _, archive = self.request("/~s/%s/?download=zip" % token)
        self.assertEqual(sorted(zipfile.ZipFile(io.BytesIO(archive)).namelist()),
                         ["beach.txt", "sub/", "sub/deep.txt"])
        # Nothing above or beside it, however the address is spelled.
        for path in ("/~s/%s/../top.txt", "/~s/%s/..%%2Ftop.txt", "/~s/%s/%%2E%%2E/2023/sibling.txt",
                     "/~s/%s/../2023/sibling.txt", "/~s/%s/page.htt", "/~s/%s/?download=zip&file=..%%2F2023"):
            status, body = self.request(path % token)
            self.assertNotIn(b"above the shared folder", body, path)
            self.assertNotIn(b"the year before", body, path)
            self.assertNotIn(b"@:SYS", body, path)
        self.assertEqual(self.request("/~s/%s/page.htt" % token)[0], 404)

    def test_a_file_link_gives_that_file_alone(self):
        token = self.make("anna", "/family/2024/beach.txt")
        self.assertEqual(self.request("/~s/%s/beach.txt" % token), (200, b"sand and sea"))
        self.assertIn(b"beach.txt", self.request("/~s/%s/" % token)[1])
        for path in ("sub/deep.txt", "page.htt", "../2023/sibling.txt", "beach.txt/"):
            self.assertEqual(self.request("/~s/%s/%s" % (token, path))[0], 404, path)
        # A shared picture brings its preview, and nothing else of its folder.
        write(os.path.join(self.family, "2024", "dune.jpg"), read(JPEG_FILE))
        write(os.path.join(self.family, "2024", "other.jpg"), read(JPEG_FILE))
        picture = self.make("anna", "/family/2024/dune.jpg")
        self.assertIn(b"dune.jpg.x32.jpg", self.request("/~s/%s/" % picture)[1])
        status, preview = self.request("/~s/%s/dune.jpg.x32.jpg" % picture)
        self.assertEqual((status, preview[:2]), (200, b"\xff\xd8"))
        self.assertEqual(self.request("/~s/%s/other.jpg.x32.jpg" % picture)[0], 404)

    def test_only_what_the_user_may_read_can_be_shared(self):
        self.assertIn("may not share", self.make("otto", "/family/2024/"))
        self.assertIn("no such", self.make("anna", "/family/nothing/"))
        self.assertEqual(self.request("/~s/mine")[0], 401)
        # Only administrators make links that never expire.
        self.assertIn("how long", self.make("anna", "/family/2024/", expires="never"))
        self.assertEqual(len(self.make("boss", "/family/2024/", expires="never")), 22)

    def test_expired_and_revoked_links_answer_404(self):
        token = self.make("anna", "/family/2024/")
        other = self.make("anna", "/family/2024/sub/")
        records = os.path.join(self.folder, "var/shares.db.txt")
        lines = read(records).split(b"\r\n")
        # The first link's hour is over: it is swept from the file when next read.
        lines[0] = re.sub(rb"\{expires=\d+\}", b"{expires=1000}", lines[0])
        write(records, b"\r\n".join(lines))
        self.assertEqual(self.request("/~s/%s/beach.txt" % token)[0], 404)
        self.assertEqual(self.request("/~s/%s/" % token)[0], 404)
        self.assertEqual(read(records).count(b"{share="), 1)
        # Revoked by its maker from his page.
        status, page = self.request("/~s/mine", "anna")
        short_id = re.search(r'name="id" value="([0-9a-f]{12})"', page.decode()).group(1)
        self.assertEqual(self.request("/~s/%s/deep.txt" % other)[0], 200)
        status, _ = self.request("/~s/mine", "anna", urllib.parse.urlencode(
            {"action": "revoke", "id": short_id}).encode())
        self.assertEqual(status, 200)
        self.assertEqual(self.request("/~s/%s/deep.txt" % other)[0], 404)
        self.assertEqual(self.request("/~s/AAAAAAAAAAAAAAAAAAAAAA/")[0], 404)

    def test_administrators_list_and_revoke_every_link(self):
        token = self.make("anna", "/family/2024/")
        self.assertEqual(self.request("/~s/all", "anna")[0], 403)
        status, page = self.request("/~s/all", "boss")
        self.assertEqual(status, 200)
        short_id = re.search(r'name="id" value="([0-9a-f]{12})"', page.decode()).group(1)
        self.assertIn("anna", page.decode())
        self.request("/~s/all", "boss", urllib.parse.urlencode({"action": "revoke", "id": short_id}).encode())
        self.assertEqual(self.request("/~s/%s/" % token)[0], 404)

    def test_a_password_keeps_the_link_shut_until_given(self):
        token = self.make("anna", "/family/2024/", password="Sesame")
        status, page = self.request("/~s/%s/beach.txt" % token)
        self.assertNotIn(b"sand and sea", page)
        self.assertIn(b'type="password"', page)
        status, page = self.request("/~s/%s/" % token, data=b"password=wrong")
        self.assertEqual(status, 200)
        self.assertIn(b"not right", page)
        self.assertNotIn(b"beach.txt", page)
        # Judged as a sign-in is: a wrong one is logged for the guard, by the
        # link's short id, never by its token.
        with open(os.path.join(self.folder, "logs/signin.log")) as log:
            failures = log.read()
        self.assertIn('sign-in failed for user "share link ', failures)
        self.assertNotIn(token, failures)
        status, page = self.request("/~s/%s/" % token, data=b"password=Sesame")
        ticket = re.search(r'beach\.txt\?k=([0-9a-f.]+)"', page.decode()).group(1)
        self.assertEqual(self.request("/~s/%s/beach.txt?k=%s" % (token, ticket)), (200, b"sand and sea"))
        # A ticket is good for its own link only.
        other = self.make("anna", "/family/2024/sub/", password="Sesame")
        self.assertNotIn(b"further down", self.request("/~s/%s/deep.txt?k=%s" % (other, ticket))[1])

    def test_another_sites_page_cannot_make_a_link(self):
        form = urllib.parse.urlencode({"action": "create", "path": "/family/2024/", "expires": "1d"}).encode()
        status, _ = self.request("/~s/mine", "anna", form, {"Origin": "http://evil.example"})
        self.assertEqual(status, 403)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "var/shares.db.txt")))

    def test_the_log_names_a_link_by_its_short_id_and_never_its_token(self):
        token = self.make("anna", "/family/2024/")
        self.request("/~s/%s/beach.txt" % token)
        self.request("/~s/%s/" % token)
        logs = b"".join(read(name) for name in glob.glob(os.path.join(self.folder, "logs", "*.log")))
        logs = logs.decode("latin-1")
        self.assertNotIn(token, logs)
        records = read(os.path.join(self.folder, "var/shares.db.txt")).decode()
        self.assertNotIn(token, records)
        short_id = re.search(r"\{share=([0-9a-f]{12})\}", records).group(1)
        self.assertIn('"GET /~s/%s/beach.txt" 200' % short_id, logs)


class AddressRuleTest(SharedSite):
    serverconf = b"{ipdefault=deny}{iplist=10.9.9.9}"

    def test_the_address_rule_holds_for_links_and_the_refusal_names_no_token(self):
        # A link as the store keeps it: the token's BLAKE2b digest, never the token.
        token = "AAAAAAAAAAAAAAAAAAAAAA"
        digest = hashlib.blake2b(token.encode(), digest_size=32).hexdigest()
        write(os.path.join(self.folder, "var/shares.db.txt"),
              ("{share=%s}{hash=%s}{owner=anna}{folder=family}{path=2024}{kind=folder}{created=1}"
               "{expires=}{password=}\r\n" % (digest[:12], digest)).encode())
        self.assertEqual(self.request("/~s/%s/beach.txt" % token)[0], 403)
        self.assertEqual(self.request("/~s/mine", "anna")[0], 403)
        logs = b"".join(read(name) for name in glob.glob(os.path.join(self.folder, "logs", "*.log")))
        self.assertNotIn(token.encode(), logs)
        self.assertIn(('"GET /~s/%s/beach.txt" 403' % digest[:12]).encode(), logs)


if __name__ == "__main__":
    unittest.main()
