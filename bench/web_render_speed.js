// The WebAssembly build's render speed, the same loop as render_speed.cpp:
// each module once through in calls of 128 frames, the best of five runs
// after one to warm up (the engine compiled by the optimising tier).
// In Node.js: node web_render_speed.js brantwell.wasm PATH (0|1) MODULE...
// (0 the scalar mixer, 1 the vector one), a line "module seconds frames"
// each; in a page, globalThis.brantwellRenderSpeed(engine, bytes, path).
"use strict";

(function () {
  const RUNS = 6;  // the first warms up
  const FRAMES = 128;

  function renderSeconds(engine, module) {
    let best = -1, total = 0;
    for (let run = 0; run < RUNS; run++) {
      const song = engine.open(module, 44100).song;
      if (song === 0) return null;
      let frames = 0, got;
      const start = performance.now();
      while ((got = engine.render(song, FRAMES).length) > 0) frames += got / 2;
      const seconds = (performance.now() - start) / 1000;
      engine.close(song);
      if (run > 0 && (best < 0 || seconds < best)) best = seconds;
      total = frames;
    }
    return { seconds: best, frames: total };
  }
  globalThis.brantwellRenderSpeed = renderSeconds;

  if (typeof require === "function" && typeof module !== "undefined" && require.main === module) {
    const fs = require("fs");
    const path = require("path");
    require(path.join(__dirname, "../web/engine.js"));
    const [wasm, mixerPath, ...modules] = process.argv.slice(2);
    BrantwellEngine.load(fs.readFileSync(wasm)).then((engine) => {
      if (!engine.choosePath(Number(mixerPath))) throw new Error("no such mixer path");
      for (const file of modules) {
        const got = renderSeconds(engine, fs.readFileSync(file));
        if (got === null) throw new Error(`${file} is refused`);
        console.log(`${file} ${got.seconds.toFixed(6)} ${got.frames}`);
      }
    });
  }
})();
