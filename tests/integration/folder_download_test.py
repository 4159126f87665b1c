"""Folder downloads from the installed qhservice: a published folder asked for
with ?download=zip arrives as one ZIP archive made while it is sent, which
unzip, zipinfo and Python's zipfile read back whole; only what the folder may
show is in it; a selection packs only the chosen names; a client that goes
away mid-way costs the server nothing; a folder past 4 GiB and one of more
than 65,535 entries take the ZIP64 forms, while the server's memory stays small.

Usage: folder_download_test.py <installed program folder>
"""
import base64
import io
import os
import shutil
import socket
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
PICTURE = "Grüße aus Köln.jpg"
TEXT = "Liederbuch – Noten.txt"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def under_sanitizer(pid):
    with open("/proc/%d/maps" % pid) as maps:
        return "libasan" in maps.read()


def memory_peak_kib(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


class ServedFolder(unittest.TestCase):
    """A program folder with an album folder and a private one, served on a port of its own."""

    serverconf = "{folderdownloads=yes}"

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="qh-zip-")
        self.folder = os.path.join(self.top, "prog")
        shutil.copytree(INSTALLED, self.folder, symlinks=True)
        self.photos = os.path.join(self.top, "photos")
        self.secret = os.path.join(self.top, "secret")
        self.fill_photos()
        write(os.path.join(self.secret, "private.txt"), b"for the family only")
        write(os.path.join(self.folder, "settings/system.db.txt"),
              ("{const=serverconf}{bindip=127.0.0.1}{bindport=0}{firstrun=done}{rootdir=[app]\\www}"
               "{defaultdoc=index.html}{style=default}{language=english}" + self.serverconf + "\r\n").encode())
        write(os.path.join(self.folder, "settings/virtual.db.txt"),
              ("{virtual=photos}{directory=%s}{type=album}{default=allow}\r\n"
               "{virtual=secret}{directory=%s}{type=album}{default=deny}{groups=admin}\r\n"
               "{virtual=site}{directory=%s}{type=folder}{default=allow}\r\n"
               % (self.photos, self.secret, self.photos)).encode())
        self.server, self.port = start(self.folder)

    def tearDown(self):
        self.server.terminate()
        self.server.wait(timeout=20)
        shutil.rmtree(self.top)

    def fill_photos(self):
        self.picture = os.urandom(300000)
        self.text = ("Straße, Lied und Noten\n" * 2000).encode()
        write(os.path.join(self.photos, PICTURE), self.picture)
        write(os.path.join(self.photos, TEXT), self.text)
        write(os.path.join(self.photos, "sub", "song.mp3"), b"\xff\xfb\x90\x00" * 1000)
        os.makedirs(os.path.join(self.photos, "empty"))
        # Never packed: thumbnails, thumbs.db, hidden files, templates.
        for name in (PICTURE + ".xix.jpg", "Thumbs.db", ".partial", "page.htt"):
            write(os.path.join(self.photos, name), b"not for the archive")
        outside = os.path.join(self.top, "outside.txt")
        write(outside, b"outside the folder")
        os.symlink(outside, os.path.join(self.photos, "leads-out.txt"))
        os.symlink(self.top, os.path.join(self.photos, "leads-up"))
        os.symlink(PICTURE, os.path.join(self.photos, "same picture.jpg"))
        os.mkfifo(os.path.join(self.photos, "pipe"))

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def get(self, path):
        with urllib.request.urlopen(self.url(path), timeout=60) as answer:
            return answer.status, dict(answer.headers), answer.read()

    def raw(self, request):
        with socket.create_connection(("127.0.0.1", self.port), timeout=60) as s:
            s.sendall(request)
            chunks = []
            while True:
                data = s.recv(65536)
                if not data:
                    return b"".join(chunks)
                chunks.append(data)


class FolderDownloadTest(ServedFolder):
    # No thumbnails made ahead: their files open and close while descriptors are counted.
    serverconf = ServedFolder.serverconf + "{thumbnailsahead=no}"

    def test_the_whole_folder_is_one_archive_that_every_reader_accepts(self):
        status, headers, body = self.get("/photos/?download=zip")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "application/zip")
        self.assertEqual(headers["Transfer-Encoding"], "chunked")
        self.assertIn("filename*=UTF-8''photos.zip", headers["Content-Disposition"])
        archive = zipfile.ZipFile(io.BytesIO(body))
        self.assertIsNone(archive.testzip())
        self.assertEqual(sorted(archive.namelist()),
                         sorted([PICTURE, TEXT, "empty/", "same picture.jpg", "sub/", "sub/song.mp3"]))
        self.assertEqual(archive.read(PICTURE), self.picture)
        self.assertEqual(archive.read("same picture.jpg"), self.picture)
        self.assertEqual(archive.read(TEXT), self.text)
        kinds = {info.filename: info for info in archive.infolist()}
        self.assertEqual(kinds[PICTURE].compress_type, zipfile.ZIP_STORED)
        self.assertEqual(kinds[TEXT].compress_type, zipfile.ZIP_DEFLATED)
        self.assertLess(kinds[TEXT].compress_size, len(self.text) // 10)
        for info in archive.infolist():
            self.assertTrue(info.flag_bits & 0x800, info.filename)  # names are UTF-8
        saved = os.path.join(self.top, "photos.zip")
        write(saved, body)
        tested = subprocess.run(["unzip", "-t", saved], capture_output=True, text=True)
        self.assertEqual(tested.returncode, 0, tested.stdout + tested.stderr)
        self.assertIn("No errors detected", tested.stdout)
        listing = subprocess.run(["zipinfo", saved], capture_output=True, text=True)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        self.assertIn(PICTURE, listing.stdout)

    def test_a_web_folder_and_its_sub_folders_download_alike(self):
        _, _, body = self.get("/site/?download=zip")
        self.assertIn(PICTURE, zipfile.ZipFile(io.BytesIO(body)).namelist())
        _, _, body = self.get("/site/sub/?download=zip")
        self.assertEqual(zipfile.ZipFile(io.BytesIO(body)).namelist(), ["song.mp3"])
        self.assertEqual(self.get("/photos/sub/?download=zip")[2], body)

    def test_http10_gets_the_same_archive_ended_by_the_close(self):
        answer = self.raw(b"GET /photos/?download=zip HTTP/1.0\r\n\r\n")
        head, body = answer.split(b"\r\n\r\n", 1)
        self.assertNotIn(b"Transfer-Encoding", head)
        self.assertEqual(sorted(zipfile.ZipFile(io.BytesIO(body)).namelist()),
                         sorted([PICTURE, TEXT, "empty/", "same picture.jpg", "sub/", "sub/song.mp3"]))

    def test_a_head_request_gets_the_head_alone(self):
        answer = self.raw(b"HEAD /photos/?download=zip HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        self.assertTrue(answer.endswith(b"\r\n\r\n"), answer[-40:])
        self.assertIn(b"application/zip", answer)

    def test_a_selection_packs_the_chosen_names_only(self):
        chosen = urllib.parse.quote(TEXT)
        _, _, body = self.get("/photos/?download=zip&file=%s&file=sub&file=..%%2Fsecret"
                              "&file=leads-out.txt&file=Thumbs.db" % chosen)
        self.assertEqual(sorted(zipfile.ZipFile(io.BytesIO(body)).namelist()),
                         sorted([TEXT, "sub/", "sub/song.mp3"]))
        _, _, page = self.get("/photos/?download=choose")
        page = page.decode()
        self.assertIn('value="%s"' % TEXT, page)
        self.assertNotIn("Thumbs.db", page)
        self.assertNotIn("leads-out", page)

    def test_the_folder_rule_guards_the_archive(self):
        with self.assertRaises(urllib.error.HTTPError) as refused:
            self.get("/secret/?download=zip")
        self.assertEqual(refused.exception.code, 401)

    def test_the_album_page_offers_the_download(self):
        _, _, page = self.get("/photos/plist.0-10")
        self.assertIn(b'href="/photos/?download=zip"', page)

    def test_a_client_that_goes_leaves_nothing_open(self):
        with open(os.path.join(self.photos, "large.mp4"), "wb") as f:
            f.truncate(2 << 30)
        fds = "/proc/%d/fd" % self.server.pid
        # The page once before counting: what its first showing opens for good
        # is not the archive's.
        self.get("/photos/plist.0-10")
        before = len(os.listdir(fds))
        s = socket.create_connection(("127.0.0.1", self.port), timeout=60)
        s.sendall(b"GET /photos/?download=zip HTTP/1.1\r\nHost: x\r\n\r\n")
        self.assertTrue(s.recv(65536))
        s.close()
        # The server answers the next request, and the archive's files are closed
        # once the write to the gone client failed.
        status, _, _ = self.get("/photos/plist.0-10")
        self.assertEqual(status, 200)
        for _ in range(200):
            if len(os.listdir(fds)) <= before:
                break
            self.get("/photos/plist.0-10")
        self.assertLessEqual(len(os.listdir(fds)), before)


class PageUnchangedTest(ServedFolder):
    serverconf = ""

    def test_without_the_setting_the_album_page_offers_nothing_new(self):
        _, _, page = self.get("/photos/plist.0-10")
        self.assertNotIn(b"download=", page)


class Zip64Test(ServedFolder):
    def fill_photos(self):
        os.makedirs(self.photos)

    def test_a_folder_past_4_gib_is_read_back_whole_by_every_reader(self):
        big = os.path.join(self.photos, "film.mkv")
        with open(big, "wb") as f:
            f.truncate(5 << 30)  # sparse: costs no disk
            f.seek(3 << 30)
            f.write(b"in the middle")
        write(os.path.join(self.photos, "after.txt"), b"an entry past the 4 GiB mark\n" * 10)
        saved = os.path.join(self.top, "big.zip")
        fetched = subprocess.run(["curl", "-sS", "-o", saved, "-w", "%{http_code}",
                                  self.url("/photos/?download=zip")], capture_output=True, text=True)
        self.assertEqual(fetched.stdout, "200", fetched.stderr)
        peak = memory_peak_kib(self.server.pid)
        # A sanitizer's shadow memory and quarantine make the figure its own.
        if not under_sanitizer(self.server.pid):
            self.assertLess(peak, 64 * 1024, "resident peak %d KiB" % peak)
        self.assertGreater(os.path.getsize(saved), 5 << 30)
        for command in (["unzip", "-tqq", saved], [sys.executable, "-m", "zipfile", "-t", saved]):
            checked = subprocess.run(command, capture_output=True, text=True)
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        archive = zipfile.ZipFile(saved)
        self.assertEqual(archive.getinfo("film.mkv").file_size, 5 << 30)
        self.assertEqual(archive.read("after.txt"), b"an entry past the 4 GiB mark\n" * 10)
        print("resident peak of the server: %d KiB" % peak)

    def test_more_than_65535_entries(self):
        many = os.path.join(self.photos, "many")
        os.makedirs(many)
        for n in range(70000):
            open(os.path.join(many, "%05d.txt" % n), "wb").close()
        _, _, body = self.get("/photos/?download=zip")
        archive = zipfile.ZipFile(io.BytesIO(body))
        self.assertEqual(len(archive.namelist()), 70001)
        saved = os.path.join(self.top, "many.zip")
        write(saved, body)
        checked = subprocess.run(["unzip", "-tqq", saved], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)


if __name__ == "__main__":
    unittest.main()
