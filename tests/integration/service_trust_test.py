"""Root registering the server: "qhsetup --service install" (the part pkexec
runs) and "qhservice -i" write a machine-wide autostart entry or a systemd
unit only for a program folder that root alone can change, and never write a
control byte into either.

Usage: service_trust_test.py <installed program folder>
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

INSTALLED = sys.argv.pop(1) if len(sys.argv) > 1 else "build/testprog"
USER_UID = 1234  # an ordinary account


@unittest.skipUnless(os.geteuid() == 0, "registering the server is root's work")
class ServiceTrustTest(unittest.TestCase):
    def setUp(self):
        # mkdtemp makes a root-owned folder, 0700, in the sticky /tmp.
        self.top = tempfile.mkdtemp(prefix="qh-trust-")
        self.autostart = os.path.join(self.top, "autostart")
        self.units = os.path.join(self.top, "units")
        self.bin = os.path.join(self.top, "bin")
        for folder in (self.autostart, self.units, self.bin):
            os.makedirs(folder)
        # A stand-in systemctl that only writes its calls down.
        systemctl = os.path.join(self.bin, "systemctl")
        with open(systemctl, "w") as f:
            f.write('#!/bin/sh\necho "$*" >> "$(dirname "$0")/calls"\nexit 0\n')
        os.chmod(systemctl, 0o755)

    def tearDown(self):
        shutil.rmtree(self.top)

    def program_folder(self, name="prog"):
        folder = os.path.join(self.top, name)
        shutil.copytree(INSTALLED, folder, symlinks=True)
        return folder

    def run_program(self, argv):
        env = dict(os.environ, QH_AUTOSTART_DIR=self.autostart, QH_SYSTEMD_UNIT_DIR=self.units,
                   QH_REGISTRY_ROOT=os.path.join(self.top, "reg"),
                   PATH=self.bin + ":" + os.environ["PATH"])
        return subprocess.run(argv, env=env, capture_output=True, text=True, timeout=60)

    def setup_install(self, folder):
        return self.run_program([os.path.join(folder, "qhsetup"), "--service", "install"])

    def entry(self):
        path = os.path.join(self.autostart, "Quillhaven.desktop")
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read()

    def test_a_folder_root_alone_can_change_is_registered(self):
        folder = self.program_folder()
        done = self.setup_install(folder)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("Exec=%s/qhservice -a\n" % folder, self.entry())

    def test_a_folder_others_can_change_is_refused_with_the_reason(self):
        def owned_by_user(folder):
            os.chown(folder, USER_UID, USER_UID)

        def settings_of_user(folder):
            os.chown(os.path.join(folder, "settings"), USER_UID, USER_UID)

        def group_writable_settings(folder):
            os.chmod(os.path.join(folder, "settings"), 0o775)

        def program_of_user(folder):
            os.chown(os.path.join(folder, "qhservice"), USER_UID, USER_UID)

        def program_is_a_link(folder):
            real = os.path.join(self.top, "elsewhere-qhservice")
            shutil.move(os.path.join(folder, "qhservice"), real)
            os.symlink(real, os.path.join(folder, "qhservice"))

        def settings_is_a_link(folder):
            real = os.path.join(self.top, "elsewhere-settings")
            shutil.move(os.path.join(folder, "settings"), real)
            os.symlink(real, os.path.join(folder, "settings"))

        def plugin_library_writable_by_all(folder):
            lib = os.path.join(folder, "plugins/mobilemsg/libqhnotes.so")
            self.assertTrue(os.path.exists(lib), os.listdir(os.path.dirname(lib)))
            os.chmod(lib, 0o666)

        def parent_of_user(folder):
            os.chown(os.path.dirname(folder), USER_UID, USER_UID)

        cases = [
            (owned_by_user, "belongs to uid 1234"),
            (settings_of_user, "settings belongs to uid 1234"),
            (group_writable_settings, "settings may be changed by its group or by others"),
            (program_of_user, "qhservice belongs to uid 1234"),
            (program_is_a_link, "qhservice is a symbolic link"),
            (settings_is_a_link, "settings is a symbolic link"),
            (plugin_library_writable_by_all, "libqhnotes.so may be changed"),
            (parent_of_user, "belongs to uid 1234"),
        ]
        for index, (spoil, why) in enumerate(cases):
            with self.subTest(spoil.__name__):
                parent = os.path.join(self.top, "case%d" % index)
                os.makedirs(parent)
                folder = self.program_folder("case%d/prog" % index)
                spoil(folder)
                done = self.setup_install(folder)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(why, done.stderr)
                self.assertIsNone(self.entry())

    def test_the_unit_runs_as_the_owner_of_settings_but_only_from_roots_folder(self):
        folder = self.program_folder()
        os.chown(os.path.join(folder, "settings"), USER_UID, USER_UID)
        done = self.run_program([os.path.join(folder, "qhservice"), "-i"])
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.units, "quillhaven.service")) as f:
            unit = f.read()
        self.assertIn("ExecStart=%s/qhservice\n" % folder, unit)
        self.assertIn("User=", unit)

        os.remove(os.path.join(self.units, "quillhaven.service"))
        os.chown(folder, USER_UID, USER_UID)
        done = self.run_program([os.path.join(folder, "qhservice"), "-i"])
        self.assertEqual(done.returncode, 1)
        self.assertIn("belongs to uid 1234", done.stderr)
        self.assertEqual(os.listdir(self.units), [])

    def test_a_line_break_in_the_path_never_reaches_a_unit_or_an_entry(self):
        folder = self.program_folder("x\nExecStartPre=+%s\n" % os.path.join(self.top, "evil"))
        done = self.run_program([os.path.join(folder, "qhservice"), "-i"])
        self.assertEqual(done.returncode, 1)
        self.assertIn("control character", done.stderr)
        self.assertEqual(os.listdir(self.units), [])
        done = self.setup_install(folder)
        self.assertEqual(done.returncode, 1)
        self.assertIsNone(self.entry())


if __name__ == "__main__":
    unittest.main()
