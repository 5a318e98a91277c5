"""The WebAssembly build's speed beside the native build's, measured side by
side in one run: each module once through in calls of 128 frames (an audio
worklet's quantum), the best of five after one to warm up, natively
(render_speed, on the fastest mixer path and on SSE2), in Node.js
and in headless Chromium, on the mixer's vector path and its scalar one;
and the sizes of brantwell.wasm, the page and the program page without its
song and banner.

  web_bench.py --native render_speed --page FOLDER --maker make-web-program
               --song SONG.xm --banner BANNER.bmp BENCH.xm MODULE...
"""

import argparse
import base64
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser_support as support  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SPEED_SCRIPT = os.path.join(HERE, "web_render_speed.js")
PATHS = ((1, "vector"), (0, "scalar"))


def lines(output):
    """{module: (seconds, frames)} of render_speed's or web_render_speed.js's lines."""
    result = {}
    for line in output.splitlines():
        module, seconds, frames = line.rsplit(" ", 2)
        result[module] = (float(seconds), int(frames))
    return result


def native(options, *flags):
    return lines(subprocess.run([options.native, *flags, *options.modules], check=True, stdout=subprocess.PIPE,
                                text=True).stdout)


def in_node(options, path):
    wasm = os.path.join(options.page, "brantwell.wasm")
    return lines(subprocess.run(["node", SPEED_SCRIPT, wasm, str(path), *options.modules], check=True,
                                stdout=subprocess.PIPE, text=True).stdout)


def in_chromium(driver, options, path):
    with open(SPEED_SCRIPT) as f:
        driver.execute_script(f.read())
    result = {}
    for module in options.modules:
        with open(module, "rb") as f:
            data = base64.b64encode(f.read()).decode()
        got = driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            (async () => {
              const engine = await BrantwellEngine.load(await (await fetch('brantwell.wasm')).arrayBuffer());
              if (!engine.choosePath(arguments[1])) throw new Error('no such mixer path');
              const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
              return brantwellRenderSpeed(engine, bytes);
            })().then(done, (error) => done({error: String(error)}));""", data, path)
        if "error" in got:
            raise RuntimeError(got["error"])
        result[module] = (got["seconds"], got["frames"])
    return result


def summed(timings, modules):
    return sum(timings[m][0] for m in modules), sum(timings[m][1] for m in modules)


def program_page_size(options):
    folder = tempfile.mkdtemp(prefix="brantwell-web-bench-")
    out = subprocess.run([options.maker, options.page, options.song, options.banner, "", "Brantwell", folder],
                         check=True, stdout=subprocess.PIPE, text=True).stdout.strip()
    subprocess.run(["rm", "-rf", folder], check=False)
    return out.rsplit(" ", 2)[1]


def main():
    parser = argparse.ArgumentParser()
    for option in ("--native", "--page", "--maker", "--song", "--banner"):
        parser.add_argument(option, required=True)
    parser.add_argument("modules", nargs="+")
    options = parser.parse_args()
    sets = [("the 32-channel song", options.modules[:1])]
    if len(options.modules) > 1:
        sets.append((f"{len(options.modules) - 1} installed modules", options.modules[1:]))
    runs = {"native": native(options), "native, SSE2": native(options, "--sse2")}
    for path, name in PATHS:
        runs[f"Node.js, {name}"] = in_node(options, path)
    with support.served(options.page) as url, support.chromium() as driver:
        driver.get(url + "index.html")
        driver.execute_async_script("window.brantwellPage.ready.then(arguments[0]);")
        for path, name in PATHS:
            runs[f"Chromium, {name}"] = in_chromium(driver, options, path)
    print("Render speed once through in calls of 128 frames at 44,100 Hz (best of five; x real time;"
          " the share of the native speed):")
    for title, modules in sets:
        native_seconds, frames = summed(runs["native"], modules)
        print(f"  {title}, {frames / 44100:.1f} s of music:")
        for name, timings in runs.items():
            seconds, _ = summed(timings, modules)
            print(f"    {name:<18} {seconds * 1000:9.1f} ms  {frames / 44100 / seconds:8.0f} x"
                  f"  {native_seconds / seconds:5.2f} of native")
    page_bytes = sum(os.path.getsize(os.path.join(options.page, f)) for f in os.listdir(options.page))
    print(f"Sizes: brantwell.wasm {os.path.getsize(os.path.join(options.page, 'brantwell.wasm'))} bytes;"
          f" the page's folder {page_bytes} bytes; NAME.html without its song and banner"
          f" {program_page_size(options)} bytes")


if __name__ == "__main__":
    main()
