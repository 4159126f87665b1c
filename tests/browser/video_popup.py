#!/usr/bin/python3
"""A 10-second video (made by ffmpeg now) in an album of the real qhservice,
opened in headless Chromium as a visitor does: the album page shows its frame
under a play mark, its link opens the player pop-up, and the video plays
there past its second second (the browser reads it in byte ranges) without
an error.

Usage: video_popup.py <installed program folder>
"""
import os
import subprocess
import sys
import time

from selenium.webdriver.common.by import By

from served_program import headless_chromium, program_folder, start, stop

PLAYING = """
const [done] = [arguments[arguments.length - 1]];
const v = document.querySelector("video");
if (!v) { done({what: "no video"}); return; }
const report = (what) => done({what, error: v.error && v.error.code, time: v.currentTime,
  duration: v.duration, width: v.videoWidth, height: v.videoHeight});
v.onerror = () => report("error");
v.muted = true;
const watch = () => { if (v.currentTime >= 2) report("played"); else setTimeout(watch, 50); };
watch();
if (v.paused) v.play().catch((e) => done({what: "refused: " + e}));
setTimeout(() => report("timeout"), 30000);
"""


def album(installed):
    folder, photos = program_folder(installed, "qh-video-browser-", b"{type=album}{default=allow}", b"")
    subprocess.run(["ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi",
                    "-i", "testsrc=size=320x240:rate=25:duration=10", "-pix_fmt", "yuv420p", "-c:v", "libx264",
                    "-movflags", "+faststart", os.path.join(photos, "clip.mp4")], check=True)
    return folder


def main():
    folder = album(sys.argv[1])
    server, port = start(folder)
    driver = None
    try:
        driver = headless_chromium("--mute-audio", "--autoplay-policy=no-user-gesture-required")
        driver.set_script_timeout(40)
        driver.get(f"http://127.0.0.1:{port}/photos/")
        cell = driver.find_element(By.CSS_SELECTOR, "a[href*='clip.mp4?edit=play']")
        if not cell.find_elements(By.CSS_SELECTOR, ".qh-video img[src$='clip.mp4.xix.jpg']"):
            raise SystemExit("the video's cell shows no frame of it")
        album_window = driver.current_window_handle
        cell.click()
        deadline = time.monotonic() + 20
        while len(driver.window_handles) < 2:
            if time.monotonic() > deadline:
                raise SystemExit("the link opened no pop-up")
            time.sleep(0.05)
        driver.switch_to.window([h for h in driver.window_handles if h != album_window][0])
        result = driver.execute_async_script(PLAYING)
        print(result)
        if result["what"] != "played" or result.get("error"):
            raise SystemExit(f"the video did not play: {result}")
        if (result["width"], result["height"]) != (320, 240):
            raise SystemExit(f"the video has the wrong size: {result}")
        print(f"played to {result['time']:.1f} s of {result['duration']:.1f} s in the pop-up")
    finally:
        if driver:
            driver.quit()
        stop(server, folder)


if __name__ == "__main__":
    main()
