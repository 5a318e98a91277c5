"""The program as one page (make program WEB=1), in headless Chromium,
opened from its file: nothing plays before a click; the banner's pixels on
the page are the BMP's; "?" shows the text as given, with the name as its
caption, in a box of the page's own; the first click starts the music,
and the page's worklet, run offline at 44,100 Hz, carries exactly
brantwell-render's values of the song; "Close" stops the music and closes
the program's box; loaded again, a key starts the music; and nothing is
asked of any host.

  program_page_test.py --maker make-web-program --page FOLDER --render brantwell-render
                       --song SONG.xm --banner BANNER.bmp
  program_page_test.py --made NAME.html --name NAME --text TEXT.txt --render brantwell-render
                       --song SONG.xm --banner BANNER.bmp

The first makes the page with a name and a text of its own; the second
checks one make program made from those inputs.
"""

import argparse
import os
import pathlib
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_support as support  # noqa: E402
from selenium import webdriver  # noqa: E402

import subprocess  # noqa: E402

RATE = 44100
SECONDS = 10
NAME = "Night & <Day>"
TEXT = "Nightfall <b>for</b> the web & more.\nIts second line: é, ü, ß.\n\n  Indented, after a blank line.\n"


def wait_for(driver, script, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if driver.execute_script(script):
            return True
        time.sleep(0.05)
    return False


def check_banner(driver, banner, failures):
    want_width, want_height, want = support.bmp_pixels(banner)
    box = driver.execute_script("""
        const image = document.getElementById('banner');
        const r = image.getBoundingClientRect();
        return [r.left + image.clientLeft, r.top + image.clientTop, image.clientWidth, image.clientHeight,
                window.devicePixelRatio];""")
    left, top, width, height, ratio = box
    if (width, height, ratio) != (want_width, want_height, 1):
        failures.append(f"the banner is {width} × {height} at {ratio} pixels a pixel, the BMP {want_width} × {want_height}")
        return
    _, _, shot = support.png_pixels(driver.get_screenshot_as_png())
    wrong = 0
    for y in range(height):
        for x in range(width):
            if shot[int(top) + y][int(left) + x] != want[y][x]:
                wrong += 1
    if wrong:
        failures.append(f"{wrong} of the banner's {width * height} pixels differ from the BMP's")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--render", "--song", "--banner"):
        parser.add_argument(option, required=True)
    for option in ("--maker", "--page", "--made", "--name", "--text"):
        parser.add_argument(option)
    options = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="brantwell-program-page-")
    if options.made:
        name, page = options.name, options.made
        with open(options.text, encoding="utf-8") as f:
            text = f.read()
    else:
        name, text = NAME, TEXT
        text_file = os.path.join(folder, "about.txt")
        with open(text_file, "w", encoding="utf-8") as f:
            f.write(text)
        subprocess.run([options.maker, options.page, options.song, options.banner, text_file, name, folder],
                       check=True)
        page = os.path.join(folder, f"{name}.html")
    with open(options.banner, "rb") as f:
        banner = f.read()
    failures, checks = [], 0
    with support.chromium() as driver:
        driver.get(pathlib.Path(page).resolve().as_uri())
        checks += 1
        if driver.title != name:
            failures.append(f"the page's title is {driver.title!r}")
        if driver.execute_script("return window.brantwellProgram.state();") != "waiting":
            failures.append("music was made before any click or key")
        check_banner(driver, banner, failures)

        checks += 1
        driver.find_element("id", "info").click()
        caption = driver.find_element("id", "box-caption").text
        shown = driver.execute_script("return document.getElementById('box-text').textContent;")
        if not driver.find_element("id", "box").is_displayed():
            failures.append('"?" shows no box')
        if caption != name or shown != text.rstrip("\n"):
            failures.append(f'"?" shows {caption!r}: {shown!r}')
        driver.find_element("id", "box-ok").click()
        if driver.find_element("id", "box").is_displayed():
            failures.append("the box stays open after OK")

        checks += 1
        if not wait_for(driver, "const h = window.brantwellProgram.heard(); return h !== null && h.frame > 0;"):
            failures.append("the first click did not start the music")
        native = support.native_render(options.render, options.song, RATE)
        frames = min(len(native) // 4, SECONDS * RATE)
        got, inexact = support.offline_values(
            driver, "return window.brantwellProgram.renderOffline(arguments[0], arguments[1]);", RATE, frames)
        why = support.first_difference(got, native[:4 * frames])
        if why or inexact:
            failures.append(f"the page's song: {why or ''} {inexact} values no 16-bit value")

        checks += 1
        driver.find_element("id", "close").click()
        if not wait_for(driver, "return window.brantwellProgram.state() === 'closed';"):
            failures.append("Close did not stop the music")
        if driver.find_element("id", "program").is_displayed():
            failures.append("Close did not close the program's box")
        checks += 1
        driver.refresh()  # a key starts the music as a click does
        webdriver.ActionChains(driver).send_keys(" ").perform()
        if not wait_for(driver, "const h = window.brantwellProgram.heard(); return h !== null && h.frame > 0;"):
            failures.append("a key did not start the music")
        hosts = support.requested_hosts(driver)
        if hosts:
            failures.append(f"the page asked hosts: {sorted(hosts)}")
    subprocess.run(["rm", "-rf", folder], check=False)
    support.report(failures, max(0, checks - len(failures)))


if __name__ == "__main__":
    main()
