#!/usr/bin/python3
"""Lays out the demo program folder (scripts/make-demo.sh) from the installed
program, starts the real qhservice on it and follows every link of the site as
an anonymous visitor, a family member and the administrator. No link may end in
a 404 or a server error; a refusal (401, 403) is what some links are for.
Looking around must change nothing on disk: the administrator's crawl opens the
forms for new records, which must not add one.

Usage: crawl_demo.py <installed program folder> <source folder>
"""
import base64
import html.parser
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from installed_server import start  # noqa: E402

MEMBER = ("gran", "knitting")
ADMIN = ("captain", "demo")
MAX_PAGES = 600
# The pop-up links of album pages name their page inside a script call.
POPUP = re.compile(r"openpage\d+\(\s*['\"]([^'\"]+)['\"]")
# Links that end the session or act rather than show.
SKIP = re.compile(r"logout|logoff|signout|[?&]dataload=", re.I)


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.found = []

    def handle_starttag(self, tag, attrs):
        # Forms post; the pages they lead to are reached by links as well.
        for name, value in attrs:
            if value is not None and name in ("href", "src"):
                self.found.append(value)
                self.found.extend(POPUP.findall(value))


def program_folder(installed, source):
    folder = tempfile.mkdtemp(prefix="qh-crawl-")
    shutil.copytree(installed, folder, dirs_exist_ok=True)
    subprocess.run([os.path.join(source, "scripts/make-demo.sh"), folder], check=True)
    settings = os.path.join(folder, "settings/system.db.txt")
    text = open(settings, "rb").read().replace(b"{bindport=80}", b"{bindport=0}", 1)
    open(settings, "wb").write(text)
    with open(os.path.join(folder, "settings/user.db.txt"), "ab") as users:
        users.write(b"{user=%s}{password=%s}{groups=family}{fullname=Gran}\r\n" %
                    (MEMBER[0].encode(), MEMBER[1].encode()))
    os.makedirs(os.path.join(folder, "registry"), exist_ok=True)
    return folder


def fetch(url, account):
    request = urllib.request.Request(url)
    if account:
        token = base64.b64encode(("%s:%s" % account).encode()).decode()
        request.add_header("Authorization", "Basic " + token)
    try:
        with urllib.request.urlopen(request, timeout=20) as answer:
            return answer.status, answer.headers.get_content_type(), answer.read()
    except urllib.error.HTTPError as refused:
        return refused.code, "", b""


def crawl(base, account):
    """Every address reachable from the start page; the failures found."""
    seen, queue, failures = set(), [("/", "(start)")], []
    while queue and len(seen) < MAX_PAGES:
        path, referrer = queue.pop(0)
        if path in seen:
            continue
        seen.add(path)
        status, kind, body = fetch(base + path, account)
        if status == 404 or status >= 500:
            failures.append("%s %s (linked from %s)" % (status, path, referrer))
            continue
        if kind != "text/html" and not path.endswith((".htt", ".html", "/")):
            continue
        parser = Links()
        parser.feed(body.decode("utf-8", "replace"))
        for link in parser.found:
            target = next_address(base, path, link)
            if target and target not in seen:
                queue.append((target, path))
    return seen, failures


def next_address(base, page, link):
    link = link.strip().replace("\\", "/")
    if not link or link.startswith(("#", "javascript:", "mailto:", "ftp:", "data:")):
        return None
    absolute = urllib.parse.urljoin(base + page, link)
    parts = urllib.parse.urlsplit(absolute)
    if "%s://%s" % (parts.scheme, parts.netloc) != base or SKIP.search(absolute):
        return None
    # As a browser does: spaces and other bytes a link may hold raw are sent escaped.
    address = parts.path + ("?" + parts.query if parts.query else "")
    return urllib.parse.quote(address, safe="/%?=&;:@!$'()*+,-._~")


def main():
    folder = program_folder(sys.argv[1], sys.argv[2])
    before = {name: open(os.path.join(folder, "settings", name), "rb").read()
              for name in ("user.db.txt", "virtual.db.txt", "ftpfolders.db.txt")}
    server, port = start(folder)
    base = "http://127.0.0.1:%d" % port
    failures = []
    try:
        for who, account in (("anonymous", None), ("member", MEMBER), ("administrator", ADMIN)):
            seen, found = crawl(base, account)
            print("%s: %d addresses, %d failures" % (who, len(seen), len(found)))
            failures += ["%s: %s" % (who, f) for f in found]
        for name, text in before.items():
            now = open(os.path.join(folder, "settings", name), "rb").read()
            if b"=new}" in now and b"=new}" not in text:
                failures.append("looking at the forms added a \"new\" record to " + name)
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait(timeout=10)
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        raise SystemExit("\n".join(failures))


if __name__ == "__main__":
    main()
