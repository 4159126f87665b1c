#!/usr/bin/python3
"""Pictures and music named in German, Greek, Japanese and emoji (and one name
left in Latin-1 by an old program), served by the real qhservice and opened in
headless Chromium: the page is read as UTF-8, every thumbnail loads, and the
names and tags read as the same letters.

Usage: album_names_utf8.py <installed program folder> [screenshot folder]
With a screenshot folder, the album and music pages are saved there at 1280
and 390 pixels wide.
"""
import base64
import os
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from installed_server import headless_chromium, start  # noqa: E402

PICTURES = ["Grüße aus Köln.jpg", "Αθήνα το βράδυ.jpg", "富士山と桜.jpg", "🌅 Sonnenaufgang.jpg"]
LATIN1_PICTURE = "Köln alt.jpg".encode("latin-1")
MUSIC = ["Für Elise – Beethoven.mp3", "Καλημέρα.mp3", "さくらさくら.mp3", "🎵 Tonleiter.mp3"]

# A picture drawn on a canvas and taken back as JPEG bytes.
DRAW = """
const [hue, label] = arguments;
const c = document.createElement("canvas"); c.width = 320; c.height = 240;
const g = c.getContext("2d");
const grad = g.createLinearGradient(0, 0, 320, 240);
grad.addColorStop(0, `hsl(${hue},70%,55%)`); grad.addColorStop(1, `hsl(${hue + 60},70%,30%)`);
g.fillStyle = grad; g.fillRect(0, 0, 320, 240);
g.fillStyle = "white"; g.font = "bold 28px sans-serif"; g.fillText(label, 20, 130);
return c.toDataURL("image/jpeg", 0.85).split(",")[1];
"""


def tag(title, artist, album):
    def field(text, width):
        return text.encode("latin-1")[:width].ljust(width, b"\0")
    return b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + b"1999" + field("", 30) + b"\x0d"


def program_folder(installed, draw):
    folder = tempfile.mkdtemp(prefix="qh-utf8-browser-")
    shutil.copytree(installed, folder, dirs_exist_ok=True)
    photos = os.path.join(folder, "content", "photos")
    music = os.path.join(folder, "content", "music")
    os.makedirs(photos)
    os.makedirs(music)
    for n, name in enumerate(PICTURES):
        with open(os.path.join(photos, name), "wb") as f:
            f.write(base64.b64decode(draw(40 + 70 * n, name[:-4])))
    with open(os.path.join(photos.encode(), LATIN1_PICTURE), "wb") as f:
        f.write(base64.b64decode(draw(300, "Latin-1")))
    for name in MUSIC:
        with open(os.path.join(music, name), "wb") as f:
            f.write(b"\xff\xfb\x90\x00" * 64 + tag("Straßen", "Björk", "Café Olé"))
    with open(os.path.join(folder, "settings/system.db.txt"), "wb") as f:
        f.write(b"{const=serverconf}{bindip=127.0.0.1}{bindport=0}{firstrun=done}{rootdir=[app]\\www}"
                b"{defaultdoc=index.html}{style=default}{language=english}\r\n")
    with open(os.path.join(folder, "settings/virtual.db.txt"), "wb") as f:
        f.write(b"{virtual=photos}{directory=" + photos.encode() + b"}{type=album}{default=allow}\r\n"
                b"{virtual=music}{directory=" + music.encode() + b"}{type=music}{default=allow}\r\n")
    return folder


def wait_for_images(driver):
    for _ in range(100):
        if driver.execute_script("return Array.from(document.images).every(i => i.complete);"):
            return
        time.sleep(0.05)


def check_album(driver, base, failures):
    driver.get(base + "/photos/plist.0-20")
    wait_for_images(driver)
    if driver.execute_script("return document.characterSet;") != "UTF-8":
        failures.append("the album page is not read as UTF-8")
    thumbs = driver.execute_script(
        "return Array.from(document.images).filter(i => i.src.endsWith('.xix.jpg'))"
        ".map(i => [i.src, i.naturalWidth, i.getAttribute('alt')]);")
    if len(thumbs) != len(PICTURES) + 1:
        failures.append(f"{len(thumbs)} thumbnails on the album page, expected {len(PICTURES) + 1}")
    for src, width, alt in thumbs:
        if width <= 0:
            failures.append(f"thumbnail did not load: {src}")
    alts = [alt.split("\n")[0].strip() for _, _, alt in thumbs]
    for name in PICTURES:
        if name not in alts:
            failures.append(f"no picture captioned {name!r}; captions: {alts}")
    if "K\ufffdln alt.jpg" not in alts:
        failures.append(f"the Latin-1 name is not shown with a replacement character: {alts}")


def check_music(driver, base, failures):
    driver.get(base + "/music/plist.0-20")
    if driver.execute_script("return document.characterSet;") != "UTF-8":
        failures.append("the music page is not read as UTF-8")
    text = driver.execute_script("return document.body.innerText;")
    for name in MUSIC:
        shown = name if len(name) <= 11 else name[:11] + ".."
        if shown not in text:
            failures.append(f"music name {shown!r} not on the page")
    alts = driver.execute_script("return Array.from(document.images).map(i => i.getAttribute('alt'));")
    if not any(a and a.startswith("Björk\n") and "Café Olé" in a and "Straßen" in a for a in alts):
        failures.append(f"the ID3v1 tag does not read as Björk / Café Olé / Straßen: {alts}")
    downloads = driver.execute_script(
        "return Array.from(document.links).map(a => a.href).filter(h => h.endsWith('.mp3'));")
    for href in downloads:
        status = driver.execute_script(
            "const r = new XMLHttpRequest(); r.open('HEAD', arguments[0], false); r.send(); return r.status;", href)
        if status != 200:
            failures.append(f"download link answers {status}: {href}")
    if len(set(downloads)) != len(MUSIC):
        failures.append(f"{len(set(downloads))} download links, expected {len(MUSIC)}")


def screenshots(driver, base, folder):
    os.makedirs(folder, exist_ok=True)
    for page, address in (("album", "/photos/plist.0-20"), ("music", "/music/plist.0-20")):
        for width in (1280, 390):
            driver.set_window_size(width, 900)
            driver.get(base + address)
            wait_for_images(driver)
            driver.save_screenshot(os.path.join(folder, f"utf8-{page}-{width}.png"))


def main():
    driver = headless_chromium("--lang=en")
    server = None
    folder = None
    try:
        driver.get("about:blank")
        folder = program_folder(sys.argv[1], lambda hue, label: driver.execute_script(DRAW, hue, label))
        server, port = start(folder)
        base = f"http://127.0.0.1:{port}"
        failures = []
        check_album(driver, base, failures)
        check_music(driver, base, failures)
        if len(sys.argv) > 2:
            screenshots(driver, base, sys.argv[2])
        if failures:
            raise SystemExit("\n".join(failures))
        print(f"{len(PICTURES) + 1} thumbnails loaded, names and tags read as written")
    finally:
        driver.quit()
        if server:
            server.send_signal(signal.SIGTERM)
            server.wait(timeout=10)
        if folder:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
