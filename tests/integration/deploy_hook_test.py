"""certbot's deploy hook, run as root from the installed program folder over a
settings/ that another account owns (as the server's account does): the pair
lands where the settings say, and nothing that account controls can make it
write elsewhere or give a file away.

Usage: deploy_hook_test.py <installed program folder>
"""

import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

INSTALLED = sys.argv.pop(1) if len(sys.argv) > 1 else "build/testprog"
SERVER_UID = 4321  # stands for the server's account
OTHER_UID = 777


class ReloadRecorder(http.server.BaseHTTPRequestHandler):
    asked = []

    def do_GET(self):
        ReloadRecorder.asked.append((self.path, self.headers.get("Host")))
        self.send_response(200)
        self.end_headers()

    def log_message(self, *args):
        pass


@unittest.skipUnless(os.geteuid() == 0, "the hook runs as root")
class DeployHookTest(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="qh-hook-")
        self.prog = os.path.join(self.top, "prog")
        self.settings = os.path.join(self.prog, "settings")
        os.makedirs(self.settings)
        shutil.copytree(os.path.join(INSTALLED, "certbot"), os.path.join(self.prog, "certbot"))
        os.chown(self.settings, SERVER_UID, SERVER_UID)
        self.lineage = os.path.join(self.top, "live")
        os.makedirs(self.lineage)
        self.write(os.path.join(self.lineage, "fullchain.pem"), "renewed chain")
        self.write(os.path.join(self.lineage, "privkey.pem"), "renewed key")
        # A stand-in server on a port of its own, named by the registry.
        self.http = http.server.HTTPServer(("127.0.0.1", 0), ReloadRecorder)
        threading.Thread(target=self.http.serve_forever, daemon=True).start()
        ReloadRecorder.asked = []
        self.registry = os.path.join(self.top, "reg")
        os.makedirs(self.registry)
        self.write(os.path.join(self.registry, "machine.reg.txt"),
                   "{key=software\\quillhaven}{name=port}{value=%d}\n" % self.http.server_address[1])

    def tearDown(self):
        self.http.shutdown()
        self.http.server_close()
        shutil.rmtree(self.top)

    @staticmethod
    def write(path, text):
        with open(path, "w") as f:
            f.write(text)

    @staticmethod
    def read(path):
        with open(path) as f:
            return f.read()

    def run_hook(self, cert, key):
        self.write(os.path.join(self.settings, "system.db.txt"),
                   "{const=serverconf}{httpscert=%s}{httpskey=%s}\r\n" % (cert, key))
        env = dict(os.environ, RENEWED_LINEAGE=self.lineage, QH_REGISTRY_ROOT=self.registry)
        return subprocess.run(["sh", os.path.join(self.prog, "certbot/deploy-hook.sh"), self.prog],
                              env=env, capture_output=True, text=True, timeout=60)

    def victim(self, name="victim"):
        """A root file outside settings/ that the hook must leave alone."""
        path = os.path.join(self.top, name)
        self.write(path, "root's own")
        os.chmod(path, 0o644)
        return path

    def assert_untouched(self, path):
        self.assertEqual(self.read(path), "root's own")
        st = os.lstat(path)
        self.assertEqual((st.st_uid, st.st_mode & 0o777), (0, 0o644))

    def test_places_the_pair_in_settings_and_asks_for_a_reload(self):
        done = self.run_hook("[app]\\settings\\https.cert.pem", "[APP]\\settings\\tls\\https.key.pem")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("reloaded", done.stdout)
        key = os.path.join(self.settings, "tls/https.key.pem")
        cert = os.path.join(self.settings, "https.cert.pem")
        self.assertEqual(self.read(key), "renewed key")
        self.assertEqual(self.read(cert), "renewed chain")
        for path, mode in ((key, 0o600), (cert, 0o644), (os.path.dirname(key), 0o700)):
            st = os.lstat(path)
            self.assertEqual((st.st_uid, st.st_mode & 0o777), (SERVER_UID, mode), path)
        self.assertEqual(ReloadRecorder.asked, [("/?dataload=now", "localhost")])
        self.assertEqual(sorted(os.listdir(self.settings)), ["https.cert.pem", "system.db.txt", "tls"])

    def test_targets_outside_settings_are_refused_before_anything_is_written(self):
        outside = self.victim()
        for cert in (outside, "[app]\\settings\\..\\..\\victim", "[app]\\certbot\\x.pem",
                     "[app]\\settings", "settings/../../victim"):
            with self.subTest(cert=cert):
                done = self.run_hook(cert, "[app]\\settings\\https.key.pem")
                self.assertEqual(done.returncode, 1)
                self.assertIn("settings/", done.stderr)
                self.assert_untouched(outside)
                self.assertFalse(os.path.exists(os.path.join(self.settings, "https.key.pem")))
        self.assertEqual(ReloadRecorder.asked, [])

    def test_a_link_at_the_target_or_a_parent_is_not_followed(self):
        victim = self.victim()
        victim_folder = os.path.join(self.top, "victimfolder")
        os.makedirs(victim_folder)
        os.symlink(victim, os.path.join(self.settings, "https.key.pem"))
        os.symlink(victim_folder, os.path.join(self.settings, "tls"))
        for key in ("[app]\\settings\\https.key.pem", "[app]\\settings\\tls\\https.key.pem"):
            with self.subTest(key=key):
                done = self.run_hook("[app]\\settings\\https.cert.pem", key)
                self.assertEqual(done.returncode, 1)
                self.assertIn("symbolic link", done.stderr)
                self.assert_untouched(victim)
                self.assertEqual(os.listdir(victim_folder), [])
                self.assertTrue(os.path.islink(os.path.join(self.settings, "https.key.pem")))

    def test_settings_itself_as_a_link_is_refused(self):
        real = os.path.join(self.top, "elsewhere")
        os.rename(self.settings, real)
        os.symlink(real, self.settings)
        self.write(os.path.join(real, "system.db.txt"),
                   "{const=serverconf}{httpscert=[app]\\settings\\c.pem}{httpskey=[app]\\settings\\k.pem}\n")
        env = dict(os.environ, RENEWED_LINEAGE=self.lineage, QH_REGISTRY_ROOT=self.registry)
        done = subprocess.run(["sh", os.path.join(self.prog, "certbot/deploy-hook.sh"), self.prog],
                              env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 1)
        self.assertIn("symbolic link", done.stderr)
        self.assertEqual(sorted(os.listdir(real)), ["system.db.txt"])

    def test_an_existing_file_keeps_its_owner(self):
        key = os.path.join(self.settings, "https.key.pem")
        self.write(key, "old key")
        os.chown(key, OTHER_UID, OTHER_UID)
        os.chmod(key, 0o640)
        done = self.run_hook("[app]\\settings\\https.cert.pem", "[app]\\settings\\https.key.pem")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.read(key), "renewed key")
        st = os.lstat(key)
        self.assertEqual((st.st_uid, st.st_gid, st.st_mode & 0o777), (OTHER_UID, OTHER_UID, 0o600))


if __name__ == "__main__":
    unittest.main()
