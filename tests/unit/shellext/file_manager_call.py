#!/usr/bin/python3
"""Calls a menu entry the way its file manager does, with GLib's own parsers.

usage: file_manager_call.py dolphin|nemo|thunar|nautilus ENTRY PATH...

dolphin   the [Desktop Action] Exec line, expanded by GIO's desktop-entry launcher
          (%F: one argument per path)
nemo      Exec with %F replaced by each path between the Quote characters, double
          quotes escaped, then split by g_shell_parse_argv
thunar    <command> with %F replaced by the g_shell_quote'd paths, then split by
          g_shell_parse_argv
nautilus  the script run with NAUTILUS_SCRIPT_SELECTED_FILE_PATHS (one path a
          line) and the names as arguments, in the folder of the selection

The entry must also show for the selection (folders); the program started is
waited for.  Exit status: that program's, or 3 when the entry is unfit.
"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

import gi
gi.require_version("GLib", "2.0")
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(3)


def has_key(kf, group, key):
    try:
        kf.get_value(group, key)
        return True
    except GLib.Error:
        return False


def key_file(path, group, keys):
    kf = GLib.KeyFile()
    kf.load_from_file(path, GLib.KeyFileFlags.NONE)
    if not kf.has_group(group):
        fail(f"no group [{group}]")
    for key in keys:
        if not has_key(kf, group, key):
            fail(f"no key {key} in [{group}]")
    return kf


def run(argv):
    print("argv:", argv, file=sys.stderr)
    return subprocess.run(argv).returncode


def dolphin(entry, paths):
    kf = key_file(entry, "Desktop Entry", ["Type", "MimeType", "Actions"])
    if "inode/directory" not in kf.get_string_list("Desktop Entry", "MimeType"):
        fail("not shown for folders")
    action = kf.get_string_list("Desktop Entry", "Actions")[0]
    group = f"Desktop Action {action}"
    kf.get_string(group, "Name")
    app = GLib.KeyFile()
    app.set_string("Desktop Entry", "Type", "Application")
    app.set_string("Desktop Entry", "Name", "call")
    app.set_string("Desktop Entry", "Exec", kf.get_string(group, "Exec"))
    info = Gio.DesktopAppInfo.new_from_keyfile(app)
    started = []
    uris = [Gio.File.new_for_path(p).get_uri() for p in paths]
    info.launch_uris_as_manager(uris, None, GLib.SpawnFlags.DO_NOT_REAP_CHILD, None, None,
                                lambda _info, pid, _data: started.append(pid), None)
    if len(started) != 1:
        fail("not started once")
    return os.waitstatus_to_exitcode(os.waitpid(started[0], 0)[1])


def nemo(entry, paths):
    group = "Nemo Action"
    kf = key_file(entry, group, ["Name", "Exec", "Selection", "Extensions"])
    if has_key(kf, group, "Active") and not kf.get_boolean(group, "Active"):
        fail("not active")
    if "dir" not in kf.get_string_list(group, "Extensions"):
        fail("not shown for folders")
    if kf.get_string(group, "Selection").lower() not in ("notnone", "any"):
        fail("not shown for a selection of several")
    quote = {"double": '"', "single": "'", "backtick": "`"}.get(
        kf.get_string(group, "Quote") if has_key(kf, group, "Quote") else "", "")
    listed = " ".join(quote + p.replace('"', '\\"') + quote for p in paths)
    command = kf.get_string(group, "Exec").replace("%F", listed, 1)
    return run(GLib.shell_parse_argv(command)[1])


def thunar(entry, paths):
    ours = [a for a in ET.parse(entry).getroot().findall("action")
            if a.findtext("unique-id") == "quillhaven-publish"]
    if len(ours) != 1:
        fail(f"{len(ours)} actions of ours")
    if ours[0].find("directories") is None:
        fail("not shown for folders")
    listed = " ".join(GLib.shell_quote(p) for p in paths)
    command = ours[0].findtext("command").replace("%F", listed, 1)
    return run(GLib.shell_parse_argv(command)[1])


def nautilus(entry, paths):
    if not os.access(entry, os.X_OK):
        fail("script not executable")
    env = dict(os.environ)
    env["NAUTILUS_SCRIPT_SELECTED_FILE_PATHS"] = "".join(p + "\n" for p in paths)
    env["NAUTILUS_SCRIPT_SELECTED_URIS"] = "".join(
        Gio.File.new_for_path(p).get_uri() + "\n" for p in paths)
    folder = os.path.dirname(paths[0])
    return subprocess.run([entry] + [os.path.basename(p) for p in paths],
                          env=env, cwd=folder).returncode


def main():
    kind, entry, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    callers = {"dolphin": dolphin, "nemo": nemo, "thunar": thunar, "nautilus": nautilus}
    sys.exit(callers[kind](entry, paths))


if __name__ == "__main__":
    main()
