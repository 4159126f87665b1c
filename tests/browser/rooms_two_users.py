#!/usr/bin/python3
"""Two signed-in users in one chat room, each in a headless Chromium of their
own: ann types a line with markup, bob's room window shows it, as text,
within one refresh of his text frame; ann clears the chat and bob's window
shows the cleared chat within one refresh.

Usage: rooms_two_users.py <librooms.so> <source folder> [screenshot.png]
The plug-in runs under plugin_host.py, the stand-in host, until qhservice
loads plug-ins itself; the pages, frames, scripts and files are the real ones.
"""
import os
import shutil
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plugin_host  # noqa: E402

TYPED = "<b>bold</b> & {braces}"
SWEPT = "The chat has been cleared."
USERS = [b"{user=ann}{password=pw}{groups=family}{textcolour=blue}{icon=cat.gif}",
         b"{user=bob}{password=pw}{groups=family}{textcolour=green}"]


def program_folder(source):
    folder = tempfile.mkdtemp(prefix="qh-rooms-browser-")
    data = os.path.join(source, "data")
    shutil.copytree(os.path.join(data, "lang"), os.path.join(folder, "lang"))
    shutil.copytree(os.path.join(data, "styles"), os.path.join(folder, "styles"))
    shutil.copytree(os.path.join(data, "faces"), os.path.join(folder, "faces"))
    os.makedirs(os.path.join(folder, "settings"))
    with open(os.path.join(folder, "settings/rooms.db.txt"), "wb") as f:
        f.write(b"{roomname=Lounge}{description=Family room}{default=deny}"
                b"{groups=admin-family-friends}{current=}\r\n")
    return folder


def browser():
    options = webdriver.ChromeOptions()
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=900,600"):
        options.add_argument(arg)
    options.binary_location = "/usr/bin/chromium"
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def enter(driver, port, user):
    driver.get(f"http://{user}:pw@127.0.0.1:{port}/rooms/enter?roomname=Lounge")
    driver.switch_to.default_content()


def frames_loaded(driver, seconds=10):
    """True once the room's frames are there: the line to type in and the chat text."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            in_frames(driver, "ChatActive", "ChatControl")
            driver.find_element(By.NAME, "sendchattx")
            in_frames(driver, "ChatActive", "ChatVisible")
            driver.find_element(By.TAG_NAME, "body")
            return True
        except Exception:  # a frame still loading
            time.sleep(0.05)
    return False


def in_frames(driver, *names):
    driver.switch_to.default_content()
    for name in names:
        driver.switch_to.frame(name)


def say(driver, words):
    in_frames(driver, "ChatActive", "ChatControl")
    box = driver.find_element(By.NAME, "sendchattx")
    box.send_keys(words)
    box.send_keys(Keys.ENTER)


def clear_chat(driver):
    """Clear the chat, then answer the question in the visible frame."""
    in_frames(driver, "ChatActive", "ChatControl")
    driver.find_element(By.PARTIAL_LINK_TEXT, "Clear").click()
    assert wait_for_line(driver, "Clear all the chat text?", 5) is not None
    driver.find_element(By.LINK_TEXT, "Yes").click()


def wait_for_line(driver, words, seconds):
    """The visible frame's text once it holds the words, or None."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            in_frames(driver, "ChatActive", "ChatVisible")
            body = driver.find_element(By.TAG_NAME, "body")
            if words in body.text:
                return body
        except Exception:  # the frame is being rewritten
            pass
        time.sleep(0.25)
    return None


def main():
    library, source = sys.argv[1], sys.argv[2]
    shot = sys.argv[3] if len(sys.argv) > 3 else None
    folder = program_folder(source)
    server = plugin_host.serve(library, folder, USERS)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    ann, bob = browser(), browser()
    try:
        enter(ann, port, "ann")
        enter(bob, port, "bob")
        assert frames_loaded(ann) and frames_loaded(bob), "the room's frames did not load"
        say(ann, TYPED)
        sent = time.time()
        body = wait_for_line(bob, TYPED, 6.5)
        assert body is not None, "bob did not see the line within one refresh"
        waited = time.time() - sent
        assert not body.find_elements(By.TAG_NAME, "b"), "the typed markup became an element"
        in_frames(bob, "chatusers")
        present = bob.find_element(By.TAG_NAME, "body").text
        assert "ann" in present and "bob" in present, present
        if shot:
            bob.switch_to.default_content()
            bob.save_screenshot(shot)
        clear_chat(ann)
        assert wait_for_line(bob, SWEPT, 6.5) is not None, "bob still sees the cleared chat"
        assert TYPED not in wait_for_line(bob, SWEPT, 1).text
        print(f"ok: bob saw {TYPED!r} as text after {waited:.1f} s; present: {present.split()}; "
              "the cleared chat reached him too")
    finally:
        ann.quit()
        bob.quit()
        server.shutdown()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
