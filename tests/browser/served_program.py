"""What the browser tests share: a private copy of the installed program
folder, qhservice started on it, and headless Chromium."""
import os
import shutil
import signal
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

PORT_RECORD = b"{name=port}"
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


def start(folder):
    """Starts qhservice -a on the folder; returns (process, port)."""
    env = dict(os.environ, QH_REGISTRY_ROOT=os.path.join(folder, "registry"))
    server = subprocess.Popen([os.path.join(folder, "qhservice"), "-a"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    record = os.path.join(folder, "registry/machine.reg.txt")
    for _ in range(500):
        if os.path.exists(record):
            for line in open(record, "rb").read().split(b"\r\n"):
                if PORT_RECORD in line:
                    return server, int(line.split(b"{value=")[1].split(b"}")[0])
        time.sleep(0.01)
    server.kill()
    raise SystemExit("qhservice did not start")


def stop(server, folder):
    server.send_signal(signal.SIGTERM)
    server.wait(timeout=10)
    shutil.rmtree(folder, ignore_errors=True)


def browser():
    options = webdriver.ChromeOptions()
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu"):
        options.add_argument(arg)
    options.binary_location = "/usr/bin/chromium"
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
