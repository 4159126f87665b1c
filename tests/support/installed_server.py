"""What the Python tests share: the installed qhservice started on a free
port of a program folder, and a headless Chromium."""
import atexit
import os
import shutil
import subprocess
import tempfile
import time

PORT_RECORD = b"{name=port}"


def start(folder, stderr=subprocess.DEVNULL):
    """Starts qhservice -a in folder; returns the process and the port it took."""
    env = dict(os.environ, QH_REGISTRY_ROOT=os.path.join(folder, "registry"))
    os.makedirs(env["QH_REGISTRY_ROOT"], exist_ok=True)
    server = subprocess.Popen([os.path.join(folder, "qhservice"), "-a"], env=env,
                              stdout=subprocess.DEVNULL, stderr=stderr)
    record = os.path.join(folder, "registry/machine.reg.txt")
    for _ in range(1000):
        if os.path.exists(record):
            for line in open(record, "rb").read().split(b"\r\n"):
                if PORT_RECORD in line:
                    return server, int(line.split(b"{value=")[1].split(b"}")[0])
        time.sleep(0.01)
    server.kill()
    raise SystemExit("qhservice did not start")


class ProgramCopy:
    """A private copy of the installed program folder in a temporary folder of
    its own, its settings written by the test, and the server started on it."""

    def __init__(self, installed, prefix):
        self.top = tempfile.mkdtemp(prefix=prefix)
        self.folder = os.path.join(self.top, "prog")
        shutil.copytree(installed, self.folder, symlinks=True)

    def write(self, relative, text):
        path = os.path.join(self.folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def start(self):
        self.log = open(os.path.join(self.top, "stderr.txt"), "w+")
        self.server, self.port = start(self.folder, stderr=self.log)

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=20)
        self.log.close()
        shutil.rmtree(self.top)


def headless_chromium(*extra_arguments):
    """A headless Chromium with a profile of its own, driven through chromedriver.
    chromedriver listens on a port Selenium found free a moment before; when
    another program took it meanwhile the driver ends at once, and a new try
    gets another port."""
    # Imported here: the tests that only start the server need no Selenium.
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service
    profile = tempfile.mkdtemp(prefix="qh-chromium-")
    atexit.register(shutil.rmtree, profile, True)
    options = webdriver.ChromeOptions()
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + profile) + extra_arguments:
        options.add_argument(arg)
    options.binary_location = "/usr/bin/chromium"
    for attempt in range(3):
        try:
            return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        except WebDriverException:
            if attempt == 2:
                raise
