#!/usr/bin/python3
"""An MP3 in a music folder, served by the real qhservice and played in
headless Chromium from the address its player page gives: the audio element
loads, can be moved to the middle of the song (the browser fetches that part
with a byte range), and reports no error.

Usage: audio_seek.py <installed program folder>
"""
import os
import shutil
import signal
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from installed_server import headless_chromium, start  # noqa: E402

# MPEG-1 layer III, 128 kbit/s, 44.1 kHz, no padding: 417 bytes a frame,
# 1152 samples. Empty side information decodes as silence.
FRAME = b"\xff\xfb\x90\x00" + bytes(413)
FRAMES = 1600  # about 42 seconds, 667 KB

SEEK = """
const [src, target, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
const a = document.createElement("audio");
a.preload = "auto";
a.muted = true;
document.body.appendChild(a);
const report = (what) => done({what, error: a.error && a.error.code, time: a.currentTime,
  duration: a.duration, seekable: a.seekable.length ? a.seekable.end(0) : 0});
a.onerror = () => report("error");
a.onloadedmetadata = () => { a.currentTime = target; };
a.onseeked = () => report("seeked");
setTimeout(() => report("timeout"), 20000);
a.src = src;
"""


def program_folder(installed):
    folder = tempfile.mkdtemp(prefix="qh-audio-seek-")
    shutil.copytree(installed, folder, dirs_exist_ok=True)
    music = os.path.join(folder, "content", "music")
    os.makedirs(music)
    with open(os.path.join(music, "tone.mp3"), "wb") as f:
        f.write(FRAME * FRAMES)
    with open(os.path.join(folder, "settings/system.db.txt"), "wb") as f:
        f.write(b"{const=serverconf}{bindip=127.0.0.1}{bindport=0}{firstrun=done}{rootdir=[app]\\www}"
                b"{defaultdoc=index.html}{style=default}{language=english}\r\n")
    with open(os.path.join(folder, "settings/virtual.db.txt"), "wb") as f:
        f.write(b"{virtual=music}{directory=" + music.encode() + b"}{type=music}{default=allow}\r\n")
    os.makedirs(os.path.join(folder, "registry"), exist_ok=True)
    return folder


def main():
    folder = program_folder(sys.argv[1])
    server, port = start(folder)
    driver = None
    try:
        driver = headless_chromium("--mute-audio", "--autoplay-policy=no-user-gesture-required")
        driver.set_script_timeout(30)
        driver.get(f"http://127.0.0.1:{port}/music/tone.mp3?edit=play")
        src = driver.execute_script(
            "const e = document.querySelector('embed'); return e && e.src;")
        if not src or not src.endswith("tone.mp3"):
            raise SystemExit(f"the player page names no MP3: {src!r}")
        result = driver.execute_async_script(SEEK, src, 30)
        print(result)
        if result["what"] != "seeked" or result["error"]:
            raise SystemExit(f"seeking failed: {result}")
        if abs(result["time"] - 30) > 1:
            raise SystemExit(f"the song did not move to 30 s: {result}")
        # Without byte ranges the browser can only seek in what it has already.
        if result["seekable"] < result["duration"] - 1:
            raise SystemExit(f"the song is not seekable to its end: {result}")
        print(f"seeked to {result['time']:.1f} s of {result['duration']:.1f} s without error")
    finally:
        if driver:
            driver.quit()
        server.send_signal(signal.SIGTERM)
        server.wait(timeout=10)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
