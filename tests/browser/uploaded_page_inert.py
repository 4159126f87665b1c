#!/usr/bin/python3
"""A signed-in user uploads a page to the notes board whose script, run with the
administrator's credentials, would add an administrator through the forms
editor. Headless Chromium signs in as the administrator and opens the uploaded
page: the script must not run and the user table must not change. The same
page put in the owner's own web folder does add the user, which shows that the
script works when a browser runs it from the site.

Usage: uploaded_page_inert.py <installed program folder>
"""
import base64
import os
import re
import shutil
import sys
import tempfile
import urllib.error
import urllib.request

from served_program import program_folder, start, stop

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

USERS = (b"{user=admin}{password=boss}{groups=admin}\r\n"
         b"{user=ann}{password=annpw}{groups=family}\r\n")
# Runs while the page loads (a synchronous request), so once the browser has
# loaded the page its post has been answered.
ATTACK = """<html><head><title>uploaded</title></head><body><script>
var post = new XMLHttpRequest();
post.open("POST", "/cmd/defaultform", false);
post.setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
post.send("direct=/index.html&DATABASE=user&RECORD=user2&user.user-2=evil&user.groups-2=admin");
document.title = "ran " + post.status;
</script></body></html>"""
BOUNDARY = "----qhBrowserUpload"


def upload(port, name, content):
    """Posts the file to the public board as ann, as the upload form does."""
    body = (f"--{BOUNDARY}\r\nContent-Disposition: form-data; name=\"sendto\"\r\n\r\nall\r\n"
            f"--{BOUNDARY}\r\nContent-Disposition: form-data; name=\"uploadpic\"; filename=\"{name}\"\r\n"
            f"Content-Type: text/html\r\n\r\n{content}\r\n--{BOUNDARY}--\r\n").encode()
    request = urllib.request.Request(f"http://127.0.0.1:{port}/mobilemsg/newitem", data=body, headers={
        "Content-Type": f"multipart/form-data; boundary={BOUNDARY}",
        "Authorization": "Basic " + base64.b64encode(b"ann:annpw").decode()})
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            answer.read()
    except urllib.error.URLError as e:
        raise SystemExit(f"the upload failed: {e}")


def chromium(profile):
    options = webdriver.ChromeOptions()
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                f"--user-data-dir={profile}"):
        options.add_argument(arg)
    options.binary_location = "/usr/bin/chromium"
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    # A download is refused outright: the test only needs to see that nothing ran.
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "deny"})
    return driver


def users(folder):
    """The accounts and their groups; sign-in stamps change with every visit."""
    lines = open(os.path.join(folder, "settings/user.db.txt"), "rb").read().splitlines()
    return sorted(tuple(re.findall(rb"\{(?:user|groups)=[^}]*\}", line)) for line in lines if line.strip())


def main():
    folder, _ = program_folder(sys.argv[1], "qh-inert-", b"{type=album}{default=deny}{groups=admin}", USERS)
    qh, port = start(folder)
    profile = tempfile.mkdtemp(prefix="qh-inert-chromium-")
    driver = chromium(profile)
    try:
        upload(port, "pics.html", ATTACK)
        if not os.path.exists(os.path.join(folder, "msg/_public/pics.html")):
            raise SystemExit("the upload was not stored")
        # Signing in once leaves the administrator's credentials in the browser.
        driver.get(f"http://admin:boss@127.0.0.1:{port}/photos/plist.0-10")
        if "Albums" not in driver.page_source and "plist" not in driver.current_url:
            raise SystemExit(f"signing in failed: {driver.current_url}")
        before = users(folder)
        driver.get(f"http://127.0.0.1:{port}/mobilemsg/_public/pics.html")
        if driver.title.startswith("ran") or users(folder) != before:
            raise SystemExit("the uploaded page ran as a page of the site: "
                             f"title {driver.title!r}, users {users(folder)!r}")
        # The same page from the owner's web folder runs and adds the user.
        with open(os.path.join(folder, "www/own.html"), "w") as f:
            f.write(ATTACK)
        driver.get(f"http://127.0.0.1:{port}/own.html")
        if not driver.title.startswith("ran") or not any(b"{user=evil}" in account for account in users(folder)):
            raise SystemExit(f"the control page did not run: title {driver.title!r}, users {users(folder)!r}")
        print("the uploaded page did not run for the signed-in administrator; "
              "the same page from the owner's folder added its user")
    finally:
        driver.quit()
        stop(qh, folder)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
