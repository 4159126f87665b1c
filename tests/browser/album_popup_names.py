#!/usr/bin/python3
"""An album holds pictures whose names try to break out of the pop-up links'
script strings. Headless Chromium opens the album page of the real qhservice
and clicks every pop-up link: no link may run script of its own, and each one
opens exactly the thumbnail or title page of its own picture.

Usage: album_popup_names.py <installed program folder>
"""
import os
import shutil
import sys
import urllib.parse

from selenium.webdriver.common.by import By

from served_program import SAMPLE_JPEG, browser, program_folder, start, stop

NAMES = ["x');alert(1);('.jpg", "a\\b%41\"c.jpg", "plain name.jpg"]

# Records what the page's pop-up function is asked to open and any script that
# a link runs of its own. The records live in sessionStorage, since a link that
# breaks out of its string may also replace the document.
SPY = """
sessionStorage.opened = "[]"; sessionStorage.ran = "[]";
function note(list, x) { const a = JSON.parse(sessionStorage[list]); a.push(String(x));
                         sessionStorage[list] = JSON.stringify(a); }
window.open = function(url) { note("opened", url); return null; };
window.alert = function(x) { note("ran", x); };
"""


def album(installed):
    folder, photos = program_folder(installed, "qh-album-browser-", b"{type=album}{default=deny}{groups=admin}",
                                    b"{user=ann}{password=pw}{groups=admin}\r\n")
    for name in NAMES:
        shutil.copy(SAMPLE_JPEG, os.path.join(photos, name))
    return folder


def main():
    folder = album(sys.argv[1])
    server, port = start(folder)
    driver = browser()
    try:
        driver.get(f"http://ann:pw@127.0.0.1:{port}/photos/plist.0-10")
        driver.execute_script(SPY)
        links = driver.find_elements(By.CSS_SELECTOR, "a[href^='javascript:']")
        for link in links:
            driver.execute_script("arguments[0].click();", link)
        opened = [urllib.parse.unquote(u) for u in driver.execute_script("return JSON.parse(sessionStorage.opened);")]
        ran = driver.execute_script("return JSON.parse(sessionStorage.ran);")
        expected = sorted(f"/photos//{name}{tail}" for name in NAMES
                          for tail in (".x32.jpg", ".x64.jpg", "?edit=title"))
        failures = []
        if ran:
            failures.append(f"a link ran script: {ran}")
        # The page's unclosed anchors make the parser repeat some of them.
        if sorted(set(opened)) != expected:
            failures.append(f"pop-ups opened {sorted(set(opened))}, expected {expected}")
        if failures:
            raise SystemExit("\n".join(failures))
        print(f"{len(links)} pop-up links, each opened its own picture's page")
    finally:
        driver.quit()
        stop(server, folder)


if __name__ == "__main__":
    main()
