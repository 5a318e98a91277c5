"""What the browser tests share: a static server on this machine alone,
headless Chromium driven through chromedriver, and the native renders and
facts they compare with."""

import base64
import contextlib
import functools
import http.server
import os
import subprocess
import sys
import tempfile
import threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

SAMPLE_BYTES = 2  # 16-bit values


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".js": "text/javascript", ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


@contextlib.contextmanager
def served(folder):
    """The folder over HTTP on 127.0.0.1, on a port of its own: its URL."""
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        server.server_close()


@contextlib.contextmanager
def chromium():
    """Headless Chromium with a profile of its own, let to start audio without
    a click (the tests click too where a page needs one). Every request it
    makes is logged, so that a test can see none went to another host."""
    profile = tempfile.mkdtemp(prefix="brantwell-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--autoplay-policy=no-user-gesture-required", "--window-size=900,760",
                     "--no-first-run", "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-default-apps", f"--user-data-dir={profile}"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(240)
    try:
        yield driver
    finally:
        driver.quit()
        subprocess.run(["rm", "-rf", profile], check=False)


def requested_hosts(driver):
    """The hosts of the requests the pages made since the last call."""
    import json
    hosts = set()
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.requestWillBeSent":
            url = message["params"]["request"]["url"]
            if url.startswith(("http://", "https://", "ws://", "wss://")):
                hosts.add(url.split("/")[2].split(":")[0])
    return hosts


def native_render(render, module, rate=44100):
    """brantwell-render's 16-bit stereo values of the module once through."""
    wav = subprocess.run([render, module, "-o", "-", "-q", "--rate", str(rate)], check=True,
                         stdout=subprocess.PIPE).stdout
    at = 12
    while at + 8 <= len(wav):
        size = int.from_bytes(wav[at + 4:at + 8], "little")
        if wav[at:at + 4] == b"data":
            return wav[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise RuntimeError(f"no data chunk in the render of {module}")


def native_refusal(render, module):
    """The reason brantwell-render gives for refusing the module."""
    run = subprocess.run([render, module, "-o", os.devnull, "-q"], stderr=subprocess.PIPE, text=True)
    assert run.returncode != 0, f"{module} is not refused natively"
    return run.stderr.strip().split(": ", 2)[2]


def native_facts(info, module):
    """Title, tracker, channels and the once-through length (m:ss) as
    brantwell-info says them."""
    lines = subprocess.run([info, module], check=True, stdout=subprocess.PIPE, text=True).stdout.splitlines()
    fields = {}
    for line in lines[1:]:
        name, _, value = line.strip().partition("  ")
        fields[name] = value.strip()
    tracker = fields.get("Tracker", "")
    if tracker.endswith(")") and " (XM " in tracker:
        tracker = tracker[:tracker.rindex(" (XM ")]
    return fields.get("Title", ""), tracker, int(fields["Contents"].split()[0]), fields["Duration"].split()[0]


def offline_values(driver, script, *arguments):
    """Runs an async script that ends in BrantwellPlayer.renderOffline's
    result, and returns (values as bytes, inexact count) or the refusal."""
    got = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        (async () => {
          const result = await (async () => { %s })(...Array.from(arguments).slice(0, -1));
          if (result.refused !== undefined) return {refused: result.refused};
          const bytes = new Uint8Array(result.values.buffer);
          let text = "";
          for (let k = 0; k < bytes.length; k += 32768)
            text += String.fromCharCode.apply(null, bytes.subarray(k, k + 32768));
          return {values: btoa(text), inexact: result.inexact};
        })().then(done, (error) => done({error: String(error && error.stack || error)}));
    """ % script, *arguments)
    if "error" in got:
        raise RuntimeError(got["error"])
    if "refused" in got:
        return got
    return base64.b64decode(got["values"]), got["inexact"]


def first_difference(got, want):
    """Where two renders first differ, as a sentence; None when equal."""
    for k in range(0, min(len(got), len(want)), SAMPLE_BYTES):
        if got[k:k + SAMPLE_BYTES] != want[k:k + SAMPLE_BYTES]:
            frame = k // (2 * SAMPLE_BYTES)
            return f"first differs at frame {frame}"
    if len(got) != len(want):
        return f"{len(got) // 4} frames, {len(want) // 4} natively"
    return None


def report(failures, passed):
    for failure in failures:
        print("FAIL", failure)
    print(f"{passed} passed, {len(failures)} failed")
    sys.exit(0 if not failures and passed > 0 else 1)


def png_pixels(png):
    """An 8-bit RGB or RGBA PNG without interlacing (a screenshot's) as
    (width, height, rows of (r, g, b) tuples)."""
    import struct
    import zlib
    assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, data = 8, b""
    while at < len(png):
        size, kind = struct.unpack(">I4s", png[at:at + 8])
        body = png[at + 8:at + 8 + size]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "an unexpected PNG format"
        elif kind == b"IDAT":
            data += body
        at += 12 + size
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(data)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows


def bmp_pixels(bmp):
    """A 24- or 32-bit BMP as (width, height, rows of (r, g, b) tuples, top first)."""
    offset = int.from_bytes(bmp[10:14], "little")
    width = int.from_bytes(bmp[18:22], "little", signed=True)
    height = int.from_bytes(bmp[22:26], "little", signed=True)
    bits = int.from_bytes(bmp[28:30], "little")
    assert bits in (24, 32), f"a BMP of {bits} bits"
    size = bits // 8
    stride = (width * size + 3) & ~3
    rows = []
    for y in range(abs(height)):
        start = offset + y * stride
        line = bmp[start:start + width * size]
        rows.append([(line[x + 2], line[x + 1], line[x]) for x in range(0, width * size, size)])
    if height > 0:
        rows.reverse()
    return width, abs(height), rows
