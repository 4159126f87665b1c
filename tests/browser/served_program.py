"""What the browser tests share: a private copy of the installed program
folder, qhservice started on it, and headless Chromium."""
import os
import shutil
import signal
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from installed_server import headless_chromium, start  # noqa: E402,F401  (start: for the tests)
# A small JPEG that the tests publish as a picture.
SAMPLE_JPEG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "seeds", "jpeg_fuzz", "a.jpg")


def program_folder(installed, prefix, photos_record, users):
    """A copy of the installed folder serving ./photos (the record's fields after
    the directory) on a free loopback port; returns (folder, photos folder)."""
    folder = tempfile.mkdtemp(prefix=prefix)
    shutil.copytree(installed, folder, dirs_exist_ok=True)
    photos = os.path.join(folder, "photos")
    os.makedirs(photos)
    with open(os.path.join(folder, "settings/system.db.txt"), "wb") as f:
        f.write(b"{const=serverconf}{bindip=127.0.0.1}{bindport=0}{firstrun=done}{rootdir=[app]\\www}"
                b"{defaultdoc=index.html}{style=default}{language=english}\r\n")
    with open(os.path.join(folder, "settings/virtual.db.txt"), "wb") as f:
        f.write(b"{virtual=photos}{directory=" + photos.encode() + b"}" + photos_record + b"\r\n")
    with open(os.path.join(folder, "settings/user.db.txt"), "wb") as f:
        f.write(users)
    os.makedirs(os.path.join(folder, "registry"), exist_ok=True)
    return folder, photos


def stop(server, folder):
    server.send_signal(signal.SIGTERM)
    server.wait(timeout=10)
    shutil.rmtree(folder, ignore_errors=True)


def browser():
    return headless_chromium()
