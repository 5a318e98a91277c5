"""The page that plays any module, in headless Chromium: a module chosen
with the page's file input shows the facts brantwell-info gives; the
page's audio worklet, run in an OfflineAudioContext at 44,100 Hz, carries
exactly brantwell-render's 16-bit values, from the start and after a seek,
and at 48,000 Hz those of brantwell-render --rate 48000;
played live, the order and row heard move and the bar seeks, and a song
played to its end plays again with Play; a module dropped on the page is
shown as one chosen, and two dropped on a fresh page at once make one
player; a refused module shows the
tool's reason; and no request goes to another host.

  page_test.py --page FOLDER --render brantwell-render --info brantwell-info
               [--seconds S] MODULE...
"""

import argparse
import base64
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_support as support  # noqa: E402

RATE = 44100
LIVE_WAIT_SECONDS = 20


def choose(driver, module):
    """Chooses the module with the page's file input, as a user does, and
    waits until the page shows it or its refusal."""
    driver.execute_script("""
        document.getElementById('song').hidden = true;
        document.getElementById('refused').hidden = true;""")
    driver.find_element("id", "file").send_keys(os.path.abspath(module))
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        shown = driver.execute_script("""
            return !document.getElementById('play').disabled || !document.getElementById('refused').hidden;""")
        if shown:
            return
        time.sleep(0.05)
    raise RuntimeError(f"the page did not show {module}")


def text(driver, element):
    return driver.find_element("id", element).text


def check_rate(driver, options, module, rate, failures):
    """The worklet at another context rate renders what --rate renders natively."""
    native = support.native_render(options.render, module, rate)
    count = min(len(native) // 4, int(options.seconds * rate))
    got, inexact = support.offline_values(
        driver, "return window.brantwellPage.renderOffline(arguments[0], arguments[1], arguments[2]);",
        rate, count, 0)
    why = support.first_difference(got, native[:4 * count])
    if why or inexact:
        failures.append(f"{os.path.basename(module)} at {rate} Hz in the worklet: {why} ({inexact} inexact)")


def check_module(driver, options, module, failures):
    choose(driver, module)
    name = os.path.basename(module)
    title, tracker, channels, length = support.native_facts(options.info, module)
    shown = (text(driver, "title"), text(driver, "tracker"), text(driver, "channels"))
    if shown != (title or "(no title)", tracker or "(none given)", str(channels)):
        failures.append(f"{name}: the page shows {shown}, brantwell-info {title!r}, {tracker!r}, {channels}")
    if ":" in length and not text(driver, "length").startswith(length + " "):
        failures.append(f"{name}: the page's length is {text(driver, 'length')!r}, brantwell-info's {length}")
    native = support.native_render(options.render, module, RATE)
    frames = min(len(native) // 4, int(options.seconds * RATE))
    for start in (0, frames // 3):
        count = min(frames, len(native) // 4 - start)
        got, inexact = support.offline_values(
            driver, "return window.brantwellPage.renderOffline(arguments[0], arguments[1], arguments[2]);",
            RATE, count, start)
        want = native[4 * start:4 * (start + count)]
        why = support.first_difference(got, want)
        if inexact:
            failures.append(f"{name} from frame {start}: {inexact} output values were no 16-bit value")
        if why:
            failures.append(f"{name} from frame {start} in the worklet: {why}")


def check_live(driver, failures, screenshot):
    """Plays the module open now on the page's own context: the heard
    position moves; a seek with the bar lands where it was put."""
    driver.find_element("id", "play").click()
    moved = wait_for(driver, "const h = window.brantwellPage.heard(); return h !== null && h.frame > 0;")
    if not moved:
        failures.append("played live, the heard position did not move")
        return
    target = int(driver.execute_script("return document.getElementById('position').max;")) // 2
    driver.execute_script("""
        const bar = document.getElementById('position');
        bar.value = String(arguments[0]);
        bar.dispatchEvent(new Event('input'));
        bar.dispatchEvent(new Event('change'));""", target)
    landed = wait_for(driver, """const h = window.brantwellPage.heard();
        return h !== null && h.frame >= arguments[0] && h.frame < arguments[0] + 5 * 44100;""", target)
    if not landed:
        failures.append(f"the bar's seek to frame {target} was not heard there")
    heard = text(driver, "heard")
    if not heard.startswith("order ") or heard == "order 0, row 0":
        failures.append(f"after the seek the page shows {heard!r} as heard")
    if screenshot:
        driver.save_screenshot(screenshot)
    check_play_after_the_end(driver, failures)
    driver.find_element("id", "play").click()  # pause


def check_play_after_the_end(driver, failures):
    """Played to its end, the song plays again from its start with Play,
    and the button says Pause while it does."""
    end = int(driver.execute_script("return document.getElementById('position').max;"))
    driver.execute_script("""
        const bar = document.getElementById('position');
        bar.value = String(arguments[0]);
        bar.dispatchEvent(new Event('input'));
        bar.dispatchEvent(new Event('change'));""", max(0, end - RATE // 2))
    if not wait_for(driver, "return document.getElementById('play').textContent === 'Play';"):
        failures.append("played to its end, the page still shows Pause")
        return
    driver.find_element("id", "play").click()
    if not wait_for(driver, "const h = window.brantwellPage.heard(); return h !== null && !h.ended && h.frame > 4410;"):
        failures.append("after its end, Play did not play the song again")
    elif text(driver, "play") != "Pause":
        failures.append(f"playing again after its end, the button says {text(driver, 'play')!r}")


def check_opens_before_the_player(driver, options, failures):
    """Two modules dropped at once on a fresh page, before its player is
    made: one audio context plays, and the page shows the second module."""
    driver.execute_script("""
        window.contextsMade = 0;
        const Made = window.AudioContext;
        window.AudioContext = class extends Made {
          constructor(...rest) { super(...rest); window.contextsMade++; }
        };""")
    for module in options.modules[:2]:
        drop(driver, module)
    if not wait_for(driver, "return !document.getElementById('play').disabled;"):
        failures.append("two modules dropped at once: neither is shown")
        return
    time.sleep(0.5)
    made = driver.execute_script("return window.contextsMade;")
    if made != 1:
        failures.append(f"two modules dropped at once made {made} audio contexts")
    want = support.native_facts(options.info, options.modules[:2][-1])[0] or "(no title)"
    if text(driver, "title") != want:
        failures.append(f"two modules dropped at once: the page shows {text(driver, 'title')!r}, not {want!r}")


def wait_for(driver, script, *arguments):
    deadline = time.monotonic() + LIVE_WAIT_SECONDS
    while time.monotonic() < deadline:
        if driver.execute_script(script, *arguments):
            return True
        time.sleep(0.05)
    return False


def drop(driver, module):
    """Drops the module on the page's drop zone, as a file manager drops it."""
    with open(module, "rb") as f:
        data = base64.b64encode(f.read()).decode()
    driver.execute_script("""
        const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
        const carried = new DataTransfer();
        carried.items.add(new File([bytes], arguments[1]));
        const zone = document.getElementById('drop');
        zone.dispatchEvent(new DragEvent('dragover', {dataTransfer: carried, bubbles: true, cancelable: true}));
        zone.dispatchEvent(new DragEvent('drop', {dataTransfer: carried, bubbles: true, cancelable: true}));""",
        data, os.path.basename(module))


def check_drop(driver, options, module, failures):
    """The module dropped on the page: the page shows it as when chosen."""
    driver.execute_script("document.getElementById('play').disabled = true;")
    drop(driver, module)
    if not wait_for(driver, "return !document.getElementById('play').disabled;"):
        failures.append(f"{os.path.basename(module)} dropped on the page is not shown")
    elif text(driver, "title") != (support.native_facts(options.info, module)[0] or "(no title)"):
        failures.append(f"{os.path.basename(module)} dropped shows the title {text(driver, 'title')!r}")


def check_refusals(driver, options, failures):
    folder = tempfile.mkdtemp(prefix="brantwell-refused-")
    cases = [("not-a-module.xm", b"This is no module at all.\n")]
    with open(options.modules[0], "rb") as whole:
        cases.append(("header-cut.xm", whole.read(50)))
    for name, data in cases:
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        reason = support.native_refusal(options.render, path)
        choose(driver, path)
        shown = text(driver, "refused")
        if shown != f"{name}: {reason}":
            failures.append(f"{name}: the page says {shown!r}, brantwell-render {reason!r}")
        if driver.find_element("id", "song").is_displayed():
            failures.append(f"{name}: the refused module's facts are shown")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--info", required=True)
    parser.add_argument("--seconds", type=float, default=12)
    parser.add_argument("--screenshot")
    parser.add_argument("modules", nargs="+")
    options = parser.parse_args()
    failures = []
    checks = 0
    with support.served(options.page) as url, support.chromium() as driver:
        driver.get(url + "index.html")
        driver.execute_async_script("window.brantwellPage.ready.then(arguments[0]);")
        check_opens_before_the_player(driver, options, failures)
        checks += 1
        for module in options.modules:
            check_module(driver, options, module, failures)
            checks += 1
        check_rate(driver, options, options.modules[-1], 48000, failures)  # the module open now
        checks += 1
        check_live(driver, failures, options.screenshot)
        checks += 1
        check_drop(driver, options, options.modules[-1], failures)
        checks += 1
        check_refusals(driver, options, failures)
        checks += 1
        hosts = support.requested_hosts(driver) - {"127.0.0.1"}
        if hosts:
            failures.append(f"the page asked other hosts: {sorted(hosts)}")
        errors = [entry["message"] for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
        if errors:
            failures.append(f"the page's console had errors: {errors}")
    support.report(failures, max(0, checks - len(failures)))


if __name__ == "__main__":
    main()
