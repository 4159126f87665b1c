#!/usr/bin/python3
"""A 200 MiB file uploaded through a folder's page in headless Chromium, with
the server stopped and started again half way: the page waits the server
out, resumes from the offset the server kept, and the file arrives
byte-identical; a file chosen again after a reload goes on in the same
upload. The panel is shown only to a user who may upload, and it
fits a desktop's and a phone's width.

The browser reaches the server through a relay on a port of its own, so
that the page's address (and its localStorage) stays the same while the
server comes back on a new port. The stop waits on an event: the partial
file passing half the size.

Usage: upload_resume.py <installed program folder> [screenshot folder]
"""
import base64
import hashlib
import os
import shutil
import socket
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from installed_server import headless_chromium, start  # noqa: E402

SIZES = ((1280, 800), (390, 844))
FILE_SIZE = 200 << 20
NAME = "Urlaub 2024 – Film.bin"


class Relay:
    """Forwards every connection on a port of its own to the server's current port."""

    def __init__(self):
        self.target = None
        # Bytes that connections which have sent a PATCH may still forward;
        # None for no limit. Pages and HEADs pass whatever it holds.
        self.budget = None
        self.changed = threading.Condition()
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            try:
                # No server between a stop and the next start: its old port
                # may meanwhile belong to another program.
                if self.target is None:
                    raise OSError("no server")
                server = socket.create_connection(("127.0.0.1", self.target))
            except OSError:
                client.close()
                continue
            threading.Thread(target=self.pipe, args=(client, server, True), daemon=True).start()
            threading.Thread(target=self.pipe, args=(server, client, False), daemon=True).start()

    def limit(self, budget):
        with self.changed:
            self.budget = budget
            self.changed.notify_all()

    def spend(self, size):
        with self.changed:
            self.changed.wait_for(lambda: self.budget is None or self.budget > 0)
            if self.budget is not None:
                self.budget -= size

    def pipe(self, source, sink, upstream):
        patching = False
        try:
            while True:
                data = source.recv(1 << 20)
                if not data:
                    break
                patching = patching or (upstream and data.startswith(b"PATCH "))
                if patching:
                    self.spend(len(data))
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def program_folder(installed):
    folder = tempfile.mkdtemp(prefix="qh-upload-look-")
    shutil.copytree(installed, folder, dirs_exist_ok=True)
    inbox = os.path.join(folder, "content", "Inbox")
    os.makedirs(inbox)
    with open(os.path.join(folder, "settings/system.db.txt"), "wb") as f:
        f.write(b"{const=serverconf}{bindip=127.0.0.1}{bindport=0}{firstrun=done}{rootdir=[app]\\www}"
                b"{defaultdoc=index.html}{style=default}{language=english}\r\n")
    with open(os.path.join(folder, "settings/virtual.db.txt"), "wb") as f:
        f.write(b"{virtual=inbox}{directory=" + inbox.encode() +
                b"}{type=album}{default=deny}{groups=family-friends}{upload=family}\r\n")
    with open(os.path.join(folder, "settings/user.db.txt"), "wb") as f:
        f.write(b"{user=anna}{password=annapw}{groups=family}{enabled=enabled}\r\n"
                b"{user=bob}{password=bobpw}{groups=friends}{enabled=enabled}\r\n")
    return folder, inbox


def sign_in(driver, user, password):
    token = base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
    driver.execute_cdp_cmd("Network.setExtraHTTPHeaders", {"headers": {"Authorization": "Basic " + token}})


def wait_until(what, condition, seconds, state=lambda: ""):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for %s %s" % (what, state()))
        time.sleep(0.05)


def partial_sizes(inbox):
    return {n: os.path.getsize(os.path.join(inbox, n)) for n in os.listdir(inbox) if n.startswith(".qhdav-up-")}


def partial_size(inbox):
    sizes = [os.path.getsize(os.path.join(inbox, n)) for n in os.listdir(inbox) if n.startswith(".qhdav-up-")]
    return max(sizes, default=0)


def overflow(driver):
    return driver.execute_script(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth;")


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            digest.update(piece)
    return digest.hexdigest()


def row_state(driver):
    return driver.execute_script(
        "var li = document.querySelector('.qh-upload-list li');"
        "return li ? li.className + '|' + li.textContent : '';")


def resume_after_reload(driver, page, relay, inbox, folder, failures):
    """A file chosen again after the page was reloaded half way goes on in
    the same upload: no second partial file, nothing sent twice."""
    source = os.path.join(folder, "reload.bin")
    with open(source, "wb") as f:
        f.write(os.urandom(48 << 20))
    driver.get(page)
    relay.limit(6 << 20)
    driver.find_element("css selector", ".qh-upload input[type=file]").send_keys(source)
    wait_until("a first part of the file on the server", lambda: partial_size(inbox) >= 4 << 20, 120)
    first = partial_sizes(inbox)
    driver.get(page)
    relay.limit(None)
    driver.find_element("css selector", ".qh-upload input[type=file]").send_keys(source)
    seen = set(first)
    def finished():
        seen.update(partial_sizes(inbox))
        return "qh-done" in row_state(driver) or "qh-failed" in row_state(driver)
    wait_until("the reloaded upload to finish", finished, 300)
    if "qh-done" not in row_state(driver):
        failures.append("the upload after the reload failed: " + row_state(driver))
    if len(seen) != 1:
        failures.append("the reload began a new upload: %s" % sorted(seen))
    placed = os.path.join(inbox, "reload.bin")
    if not os.path.exists(placed) or sha256_of(placed) != sha256_of(source):
        failures.append("the file uploaded across a reload differs")


def main():
    shots = sys.argv[2] if len(sys.argv) > 2 else None
    failures = []
    folder, inbox = program_folder(sys.argv[1])
    source = os.path.join(folder, NAME)
    digest = hashlib.sha256()
    with open(source, "wb") as f:
        for _ in range(FILE_SIZE >> 20):
            piece = os.urandom(1 << 20)
            digest.update(piece)
            f.write(piece)
    relay = Relay()
    driver = headless_chromium()
    server, relay.target = start(folder)
    page = "http://127.0.0.1:%d/inbox/plist.0-10" % relay.port
    try:
        driver.execute_cdp_cmd("Network.enable", {})
        sign_in(driver, "bob", "bobpw")
        driver.get(page)
        if "qh-upload" in driver.page_source or "inbox" not in driver.page_source:
            failures.append("a reader who may not upload is offered the panel, or the page is missing: " +
                            driver.page_source[:500])
        sign_in(driver, "anna", "annapw")
        for width, height in SIZES:
            driver.set_window_size(width, height)
            driver.get(page)
            if overflow(driver) > 0:
                failures.append("the page with the panel is wider than %d" % width)
            if shots:
                driver.save_screenshot(os.path.join(shots, "upload-panel-%d.png" % width))
        driver.set_window_size(*SIZES[0])
        driver.find_element("css selector", ".qh-upload input[type=file]").send_keys(source)
        wait_until("half the file on the server", lambda: partial_size(inbox) > FILE_SIZE // 2, 300)
        relay.target = None
        server.terminate()
        server.wait(timeout=30)
        stopped_at = partial_size(inbox)
        if shots:
            driver.save_screenshot(os.path.join(shots, "upload-waiting-1280.png"))
        # The port the first run wrote down is not the second run's.
        os.remove(os.path.join(folder, "registry/machine.reg.txt"))
        server, relay.target = start(folder)
        done = lambda: row_state(driver)
        wait_until("the upload to finish", lambda: "qh-done" in done() or "qh-failed" in done(), 600,
                   lambda: "(row: %r, partial file: %d bytes)" % (done(), partial_size(inbox)))
        if "qh-done" not in done():
            failures.append("the upload failed: " + done())
        for width, height in SIZES:
            driver.set_window_size(width, height)
            if shots:
                driver.save_screenshot(os.path.join(shots, "upload-done-%d.png" % width))
        same = sha256_of(os.path.join(inbox, NAME)) == digest.hexdigest()
        if not same:
            failures.append("the uploaded file differs from the one chosen")
        if partial_size(inbox):
            failures.append("a partial file was left behind")
        print("stopped with %d of %d bytes on the server; finished byte-identical: %s"
              % (stopped_at, FILE_SIZE, same))
        resume_after_reload(driver, page, relay, inbox, folder, failures)
    finally:
        driver.quit()
        server.terminate()
        server.wait(timeout=20)
        shutil.rmtree(folder)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
