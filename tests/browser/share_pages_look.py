#!/usr/bin/python3
"""The download and share pages in headless Chromium at a desktop's and a
phone's width: the album page's "Download all" line, the page that makes a
share link, the shared folder as a visitor sees it (thumbnails loaded) and
the page that chooses files. None of the share pages is wider than the
window, and the visitor's page loads every thumbnail.

Usage: share_pages_look.py <installed program folder> [screenshot folder]
"""
import base64
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from installed_server import headless_chromium, start  # noqa: E402

SIZES = ((1280, 800), (390, 844))
DRAW = """
const [hue] = arguments;
const c = document.createElement("canvas"); c.width = 320; c.height = 240;
const g = c.getContext("2d");
g.fillStyle = `hsl(${hue},70%,50%)`; g.fillRect(0, 0, 320, 240);
return c.toDataURL("image/jpeg", 0.85).split(",")[1];
"""
NAMES = ["Strand bei Ahlbeck.jpg", "Grüße aus Köln.jpg", "夕焼け.jpg", "Leuchtturm.jpg", "Dünen.jpg"]


def program_folder(installed, draw):
    folder = tempfile.mkdtemp(prefix="qh-share-look-")
    shutil.copytree(installed, folder, dirs_exist_ok=True)
    photos = os.path.join(folder, "content", "Ostsee 2024")
    os.makedirs(os.path.join(photos, "Abends"))
    for n, name in enumerate(NAMES):
        with open(os.path.join(photos, name), "wb") as f:
            f.write(base64.b64decode(draw(30 + 60 * n)))
    with open(os.path.join(photos, "Reiseplan.txt"), "w") as f:
        f.write("Tag 1: Anreise\n")
    with open(os.path.join(folder, "settings/system.db.txt"), "wb") as f:
        f.write(b"{const=serverconf}{bindip=127.0.0.1}{bindport=0}{firstrun=done}{rootdir=[app]\\www}"
                b"{defaultdoc=index.html}{style=default}{language=english}{folderdownloads=yes}\r\n")
    with open(os.path.join(folder, "settings/virtual.db.txt"), "wb") as f:
        f.write(b"{virtual=photos}{directory=" + photos.encode() + b"}{type=album}{default=deny}{groups=family}\r\n")
    with open(os.path.join(folder, "settings/user.db.txt"), "wb") as f:
        f.write(b"{user=anna}{password=annapw}{groups=family}{enabled=enabled}{fullname=Anna}\r\n")
    return folder


def signed_in(driver, on):
    headers = {"Authorization": "Basic " + base64.b64encode(b"anna:annapw").decode()} if on else {}
    driver.execute_cdp_cmd("Network.setExtraHTTPHeaders", {"headers": headers})


def submit_and_wait(driver, selector):
    """Submits the page's form and waits for the page after it to show selector."""
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import WebDriverWait
    driver.find_element("css selector", "form.qh-share button").click()
    WebDriverWait(driver, 30).until(
        expected_conditions.presence_of_element_located(("css selector", selector)))


def wait_for_images(driver):
    for _ in range(200):
        if driver.execute_script("return Array.from(document.images).every(i => i.complete);"):
            return
        time.sleep(0.05)


def look(driver, url, name, shots, failures, fits=True):
    for width, height in SIZES:
        driver.set_window_size(width, height)
        driver.get(url)
        wait_for_images(driver)
        if fits:
            overflow = driver.execute_script(
                "return document.documentElement.scrollWidth - document.documentElement.clientWidth;")
            if overflow > 0:
                failures.append("%s is %d px wider than %d" % (name, overflow, width))
        if shots:
            driver.save_screenshot(os.path.join(shots, "%s-%d.png" % (name, width)))


def main():
    shots = sys.argv[2] if len(sys.argv) > 2 else None
    driver = headless_chromium()
    failures = []
    try:
        driver.execute_cdp_cmd("Network.enable", {})
        driver.get("about:blank")
        folder = program_folder(sys.argv[1], lambda hue: driver.execute_script(DRAW, hue))
        server, port = start(folder)
        base = "http://127.0.0.1:%d" % port
        try:
            signed_in(driver, True)
            look(driver, base + "/photos/plist.0-10", "album-download-all", shots, failures, fits=False)
            if "download=zip" not in driver.page_source:
                failures.append("the album page offers no download")
            look(driver, base + "/~s/mine?path=/photos/", "share-dialog", shots, failures)
            driver.find_element("name", "password").send_keys("Sesam")
            submit_and_wait(driver, ".qh-new, .qh-error")
            found = re.search(r'href="(http://[^"]+/~s/[A-Za-z0-9_-]{22}/)"', driver.page_source)
            if not found:
                raise AssertionError("no link was made: " + driver.page_source[:2000])
            look(driver, base + "/~s/mine", "share-list", shots, failures)
            link = found.group(1)
            signed_in(driver, False)
            look(driver, link, "share-password", shots, failures)
            driver.find_element("name", "password").send_keys("Sesam")
            submit_and_wait(driver, ".qh-items")
            page_links = [a.get_attribute("href") for a in driver.find_elements("css selector", ".qh-items a")]
            if len(page_links) != len(NAMES) + 2:
                failures.append("the shared folder lists %d entries" % len(page_links))
            # The folder's own address with the visitor's ticket, taken from its download link.
            folder_page = driver.find_element("css selector", ".qh-download a").get_attribute("href")
            folder_page = folder_page.replace("download=zip", "").replace("?&", "?")
            look(driver, folder_page, "share-visitor", shots, failures)
            broken = driver.execute_script(
                "return Array.from(document.images).filter(i => !i.naturalWidth).length;")
            if broken:
                failures.append("%d thumbnails did not load for the visitor" % broken)
            look(driver, folder_page.replace("?", "?download=choose&"), "share-choose", shots, failures)
        finally:
            server.terminate()
            server.wait(timeout=20)
            shutil.rmtree(folder)
    finally:
        driver.quit()
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
