"""Private files stay private in a program-folder install: the real qhservice,
started on a copy of the installed program folder whose private folders are
as open as a plain copy leaves them, makes them owner-only (or owner and
group, where the owner set a folder's set-group-ID bit), says so in one log
line, and writes its new files the same way; the site's own folders stay
readable. qhnamed does the same for its records.

Usage: private_folders_test.py <installed program folder>
"""

import base64
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from installed_server import start  # noqa: E402

INSTALLED = sys.argv.pop(1) if len(sys.argv) > 1 else "build/testprog"
PRIVATE = ("settings", "msg", "rooms", "logs", "var")
PUBLIC = ("www", "styles", "lang")


def mode(path):
    return os.lstat(path).st_mode & 0o7777


class PrivateFoldersTest(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="qh-private-")
        self.folder = os.path.join(self.top, "prog")
        shutil.copytree(INSTALLED, self.folder, symlinks=True)
        self.write("settings/system.db.txt",
                   "{const=serverconf}{bindip=127.0.0.1}{bindport=0}{firstrun=done}"
                   "{rootdir=[app]\\www}{defaultdoc=index.html}{style=default}{language=english}\r\n")
        self.write("msg/ann/M000001.txt", "{from=ann}a note")
        self.write("rooms/lobby/chat.txt", "a line of talk")
        self.write("logs/0101.log", "127.0.0.1 - - old line")
        self.write("var/wizard.edits.txt", "{edit=1}")
        # As open as a copy made with a permissive umask leaves them.
        for name in PRIVATE:
            for root, folders, files in os.walk(os.path.join(self.folder, name)):
                os.chmod(root, 0o755)
                for f in files:
                    os.chmod(os.path.join(root, f), 0o644)
        self.outside = os.path.join(self.top, "outside.txt")
        with open(self.outside, "w") as f:
            f.write("not the server's")
        os.chmod(self.outside, 0o644)
        os.symlink(self.outside, os.path.join(self.folder, "settings/link.txt"))
        self.log = open(os.path.join(self.top, "stderr.txt"), "w+")
        self.server = None

    def tearDown(self):
        if self.server:
            self.server.terminate()
            self.server.wait(timeout=20)
        self.log.close()
        shutil.rmtree(self.top)

    def write(self, relative, text):
        path = os.path.join(self.folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def start_server(self):
        self.server, self.port = start(self.folder, stderr=self.log)

    def log_lines(self):
        self.log.seek(0)
        return [line for line in self.log.read().splitlines() if "private folders" in line]

    def get(self, path, headers=None):
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), headers=headers or {})
        try:
            with urllib.request.urlopen(request, timeout=20) as answer:
                return answer.status
        except urllib.error.HTTPError as e:
            return e.code

    def test_private_folders_are_tightened_once_and_new_files_follow(self):
        # The owner lets a group read the rooms: the folder's set-group-ID bit.
        os.chmod(os.path.join(self.folder, "rooms"), 0o2775)
        public_before = {name: mode(os.path.join(self.folder, name)) for name in PUBLIC}
        self.start_server()

        for name in PRIVATE:
            group = name == "rooms"
            for root, folders, files in os.walk(os.path.join(self.folder, name)):
                self.assertEqual(mode(root) & 0o777, 0o750 if group else 0o700, root)
                for f in files:
                    path = os.path.join(root, f)
                    if not os.path.islink(path):
                        self.assertEqual(mode(path), 0o640 if group else 0o600, path)
        self.assertEqual(mode(os.path.join(self.folder, "rooms")), 0o2750)
        self.assertEqual(mode(self.outside), 0o644, "a link is not followed")
        for name, before in public_before.items():
            self.assertEqual(mode(os.path.join(self.folder, name)), before, name)
        self.assertEqual(mode(os.path.join(self.folder, "www/index.html")) & 0o044, 0o044)
        lines = self.log_lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("settings/ (1 folder, ", lines[0])
        self.assertIn("rooms/ (2 folders, 1 file)", lines[0])

        # What the server writes from now on: the day's request log and the
        # sign-in log, in the private logs folder.
        for name in os.listdir(os.path.join(self.folder, "logs")):
            os.remove(os.path.join(self.folder, "logs", name))
        self.assertEqual(self.get("/"), 200)
        wrong = base64.b64encode(b"nobody:guess").decode()
        self.get("/cmd/defaultform", {"Authorization": "Basic " + wrong})
        logs = os.path.join(self.folder, "logs")
        deadline = time.monotonic() + 20
        while "signin.log" not in os.listdir(logs) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn("signin.log", os.listdir(logs))
        for name in os.listdir(logs):
            self.assertEqual(mode(os.path.join(logs, name)), 0o600, name)

    def test_a_second_start_has_nothing_to_say(self):
        self.start_server()
        self.server.terminate()
        self.server.wait(timeout=20)
        self.log.truncate(0)
        # The port the first run wrote down is not the second run's.
        os.remove(os.path.join(self.folder, "registry/machine.reg.txt"))
        self.start_server()
        self.assertEqual(self.get("/"), 200)
        self.assertEqual(self.log_lines(), [])

    def test_name_service_records_are_owner_only(self):
        records = os.path.join(self.top, "names.db.txt")
        with open(records, "w") as f:
            f.write("{name=home}{password=x}\r\n")
        os.chmod(records, 0o644)
        named = subprocess.Popen([os.path.join(self.folder, "qhnamed"), "-l", "127.0.0.1", "-p", "0",
                                  "-f", records], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 20
            while mode(records) != 0o600 and time.monotonic() < deadline and named.poll() is None:
                time.sleep(0.05)
            self.assertEqual(mode(records), 0o600)
        finally:
            named.terminate()
            named.wait(timeout=20)


if __name__ == "__main__":
    unittest.main()
