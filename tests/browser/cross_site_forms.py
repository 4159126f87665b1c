#!/usr/bin/python3
"""A page of another site tries to make the administrator's browser change
things on the server. Headless Chromium signs in as the administrator (so it
holds the Basic credentials), then opens pages served from another loopback
port that submit a preferences post, a forms-editor post that would add an
administrator, a title edit, a publish request and a log-out to the server.
Each must be refused with 403 and change nothing. Pages that send no
referrer at all then try to publish a folder through an <img> and through
fetch(): the browser calls such requests same-site (same host, another port),
and the folder must not be published. The same preferences post, title edit
and <img> from a page of the server itself must work, which shows that the
browser does send the credentials.

Usage: cross_site_forms.py <installed program folder>
"""
import base64
import http.server
import os
import shutil
import sys
import threading
import time
import urllib.parse
import urllib.request

from selenium.webdriver.support.ui import WebDriverWait

from served_program import SAMPLE_JPEG, headless_chromium, program_folder, start, stop

USERS = b"{user=admin}{password=boss}{groups=admin}\r\n"
TITLE_ATTRIBUTE = "user.dublincore.title"
NO_REFERRER = '<meta name="referrer" content="no-referrer">'
# The folder the subresource attacks try to publish.
PUBLISHED = "published-by-another-site"


def auto_submit(action, method, fields, head=""):
    inputs = "".join(f'<input type="hidden" name="{k}" value="{v}">' for k, v in fields.items())
    return (f'<html><head>{head}</head><body><form id="f" method="{method}" action="{action}">{inputs}</form>'
            '<script>document.getElementById("f").submit();</script></body></html>')


def attacks(server):
    """What a foreign page sends: (name, page, files that must not change)."""
    return [
        ("preferences post", auto_submit(f"{server}/usr/prefs", "post", {
            "database": "user", "direct": "/done.html", "user.fullname-1": "Evil"}), ["settings/user.db.txt"]),
        ("forms-editor post", auto_submit(f"{server}/cmd/defaultform", "post", {
            "direct": "/done.html", "DATABASE": "user", "RECORD": "user2", "user.user-2": "evil",
            "user.groups-2": "admin"}), ["settings/user.db.txt"]),
        ("title edit", auto_submit(f"{server}/photos/pic.jpg", "get", {
            "edit": "update", "title": "Hacked"}), ["photos"]),
        ("publish", auto_submit(f"{server}/cmd/publish", "get", {"path": "/tmp", "ftype": "folder"}),
         ["settings/virtual.db.txt"]),
        ("log-out", auto_submit(f"{server}/usr/logout", "get", {}), []),
        ("forms-editor post without a referrer", auto_submit(f"{server}/cmd/defaultform", "post", {
            "direct": "/done.html", "DATABASE": "user", "RECORD": "user2", "user.user-2": "evil",
            "user.groups-2": "admin"}, NO_REFERRER), ["settings/user.db.txt"]),
    ]


def publish_address(server, folder):
    return f"{server}/cmd/publish?" + urllib.parse.urlencode(
        {"path": os.path.join(folder, PUBLISHED), "ftype": "folder"})


def subresource_attacks(server, folder):
    """Pages that publish a folder without leaving the page and without a
    referrer; each sets its title to "over" when its request has ended."""
    publish = publish_address(server, folder)
    over = "document.title = 'over'"
    return [
        ("publish through an <img>",
         f'<html><head>{NO_REFERRER}</head><body>'
         f'<img src="{publish}" onload="{over}" onerror="{over}"></body></html>'),
        ("publish through fetch()",
         f'<html><head>{NO_REFERRER}</head><body><script>'
         f'fetch("{publish}", {{mode: "no-cors", credentials: "include"}}).finally(() => {{ {over}; }});'
         '</script></body></html>'),
    ]


def published(server):
    """Whether the folders page, as the administrator sees it, lists the folder."""
    request = urllib.request.Request(f"{server}/dynamicfolders.html", headers={
        "Authorization": "Basic " + base64.b64encode(b"admin:boss").decode()})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return PUBLISHED in answer.read().decode("latin-1")


def open_until_over(driver, url):
    """Opens url and waits until the page says its request has ended."""
    driver.get(url)
    WebDriverWait(driver, 10).until(lambda d: d.title == "over")


def site(installed):
    folder, photos = program_folder(installed, "qh-cross-site-", b"{type=album}{default=deny}{groups=admin}", USERS)
    shutil.copy(SAMPLE_JPEG, os.path.join(photos, "pic.jpg"))
    os.makedirs(os.path.join(folder, PUBLISHED))
    with open(os.path.join(folder, "www/done.html"), "w") as f:
        f.write("<html><body>done</body></html>")
    return folder


def snapshot(folder, relative):
    """The bytes of a file, or of every file of a folder with its title, by name."""
    path = os.path.join(folder, relative)
    if os.path.isfile(path):
        return open(path, "rb").read()
    return {n: (open(os.path.join(path, n), "rb").read(), title(os.path.join(path, n)))
            for n in sorted(os.listdir(path))}


def title(path):
    """The title the album keeps in the file's extended attributes."""
    try:
        return os.getxattr(path, TITLE_ATTRIBUTE)
    except OSError:
        return None


class ForeignSite:
    """Another web site on another loopback port, serving the pages it is given."""

    def __init__(self):
        pages = self.pages = {}

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = pages.get(self.path, "not here").encode()
                self.send_response(200 if self.path in pages else 404)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()


def open_and_wait(driver, url, server):
    """Opens url and waits until the browser shows an answer of the server."""
    driver.get(url)
    WebDriverWait(driver, 10).until(lambda d: d.current_url.startswith(server)
                                    and d.execute_script("return document.readyState") == "complete")
    return driver.page_source


def eventually(condition, seconds=10):
    """True once condition holds; False when it still does not after seconds."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def main():
    folder = site(sys.argv[1])
    qh, port = start(folder)
    server = f"http://127.0.0.1:{port}"
    foreign = ForeignSite()
    driver = headless_chromium()
    failures = []
    try:
        # Signing in once leaves the credentials in the browser, as a visitor's would be.
        driver.get(f"http://admin:boss@127.0.0.1:{port}/photos/plist.0-10")
        if "pic.jpg" not in driver.page_source:
            raise SystemExit(f"signing in failed: {driver.current_url} {driver.page_source[:300]}")
        for name, page, watched in attacks(server):
            foreign.pages[f"/{len(foreign.pages)}.html"] = page
            before = {w: snapshot(folder, w) for w in watched}
            shown = open_and_wait(driver, f"http://127.0.0.1:{foreign.port}/{len(foreign.pages) - 1}.html",
                                  server)
            if "403" not in shown:
                failures.append(f"{name} from another site was not refused: {shown[:300]}")
            for w in watched:
                if snapshot(folder, w) != before[w]:
                    failures.append(f"{name} from another site changed {w}")
        for name, page in subresource_attacks(server, folder):
            foreign.pages[f"/{len(foreign.pages)}.html"] = page
            open_until_over(driver, f"http://127.0.0.1:{foreign.port}/{len(foreign.pages) - 1}.html")
            if published(server):
                failures.append(f"{name} from another port of the same host published a folder")
        # The server's own pages: the same post, title edit and <img> go through.
        with open(os.path.join(folder, "www/own.html"), "w") as f:
            f.write(attacks(server)[0][1].replace("Evil", "Friend"))
        shown = open_and_wait(driver, f"{server}/own.html", server)
        # The page posts itself once it has loaded: wait for the saved record.
        if not eventually(lambda: b"{fullname=Friend}" in snapshot(folder, "settings/user.db.txt")):
            failures.append(f"the preferences post from the server's own page was not saved: {shown[:300]}")
        photos = snapshot(folder, "photos")
        with open(os.path.join(folder, "www/title.html"), "w") as f:
            f.write(attacks(server)[2][1].replace("Hacked", "Mine"))
        open_and_wait(driver, f"{server}/title.html", server)
        if not eventually(lambda: snapshot(folder, "photos") != photos):
            failures.append("the title edit from the server's own page changed nothing")
        with open(os.path.join(folder, "www/publish.html"), "w") as f:
            f.write(subresource_attacks(server, folder)[0][1])
        open_until_over(driver, f"{server}/publish.html")
        if not published(server):
            failures.append("the <img> of the server's own page published nothing")
        if failures:
            raise SystemExit("\n".join(failures))
        print("6 cross-site requests refused with 403, 2 same-site publish attempts without a referrer "
              "changed nothing; the same post, title edit and publish from the server's own pages worked")
    finally:
        driver.quit()
        foreign.close()
        stop(qh, folder)


if __name__ == "__main__":
    main()
