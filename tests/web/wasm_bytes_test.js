// The WebAssembly build against the native one, in Node.js: every module
// given renders once through to exactly brantwell-render's bytes (in calls
// of the audio worklet's 128 frames and of other sizes), at 44,100 Hz and at
// 48,000 Hz where asked; a seek lands on the bytes the native render has
// from that frame on; and a refused module is refused with the very reason
// the tool prints. All of it on the mixer's vector path, which the page
// uses, and again on its scalar path.
//
//   node wasm_bytes_test.js --wasm brantwell.wasm --render brantwell-render
//        [--rate48 MODULE]... [--cut MODULE]... MODULE...
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { spawnSync } = require("child_process");

require(path.join(__dirname, "../../web/engine.js"));

const CALL_SIZES = [128, 977, 4096, 64];  // frames a render call asks for, in turn
const SEEK_CHECK_FRAMES = 20000;

function parseArguments(argv) {
  const options = { modules: [], rate48: [], cut: [] };
  for (let k = 0; k < argv.length; k++) {
    const a = argv[k];
    if (a === "--wasm") options.wasm = argv[++k];
    else if (a === "--render") options.render = argv[++k];
    else if (a === "--rate48") options.rate48.push(argv[++k]);
    else if (a === "--cut") options.cut.push(argv[++k]);
    else options.modules.push(a);
  }
  return options;
}

// brantwell-render's output for the module: {samples} of its WAV's data
// chunk, or {failure} with the reason it printed.
function nativeRender(render, module, extra) {
  const run = spawnSync(render, [module, "-o", "-", "-q", ...extra], { maxBuffer: 1 << 30 });
  if (run.status !== 0) {
    const line = run.stderr.toString().trim();
    const prefix = `brantwell-render: ${module}: `;
    return { failure: line.startsWith(prefix) ? line.slice(prefix.length) : line };
  }
  const wav = run.stdout;
  let at = 12;
  while (at + 8 <= wav.length) {
    const id = wav.toString("latin1", at, at + 4);
    const size = wav.readUInt32LE(at + 4);
    if (id === "data") {
      const data = wav.subarray(at + 8, at + 8 + size);
      return { samples: new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.length)) };
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(`no data chunk in brantwell-render's output for ${module}`);
}

// The whole song once through, in calls of the sizes above.
function wasmRender(engine, song) {
  const parts = [];
  let total = 0;
  for (let call = 0; ; call++) {
    const got = engine.render(song, CALL_SIZES[call % CALL_SIZES.length]);
    if (got.length === 0) break;
    parts.push(Int16Array.from(got));
    total += got.length;
  }
  const all = new Int16Array(total);
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length;
  }
  return all;
}

// Where two renders first differ, as a sentence; null when equal.
function difference(wasm, native) {
  const n = Math.min(wasm.length, native.length);
  for (let k = 0; k < n; k++) {
    if (wasm[k] !== native[k])
      return `first differs at frame ${k >> 1} (${k & 1 ? "right" : "left"}): ${wasm[k]} here, ${native[k]} natively`;
  }
  if (wasm.length !== native.length)
    return `${wasm.length / 2} frames here, ${native.length / 2} natively`;
  return null;
}

// A seek to a third of the pass gives the native bytes from that frame on.
function seekDifference(engine, song, native) {
  const frames = native.length / 2;
  const target = Math.floor(frames / 3);
  const reached = engine.seekFrame(song, target);
  if (reached !== target) return `the seek to frame ${target} reached ${reached}`;
  const want = native.subarray(2 * target, 2 * Math.min(frames, target + SEEK_CHECK_FRAMES));
  const got = Int16Array.from(engine.render(song, want.length / 2));
  const why = difference(got, want);
  return why === null ? null : `after a seek to frame ${target}: ${why}`;
}

// Cut copies of a module that the player refuses: its header alone in part,
// and the file without its last quarter.
function cutCopies(module, folder) {
  const bytes = fs.readFileSync(module);
  const base = path.basename(module, path.extname(module));
  const copies = [
    [`${base}-header.xm`, bytes.subarray(0, 40)],
    [`${base}-three-quarters.xm`, bytes.subarray(0, Math.floor(bytes.length * 3 / 4))],
    [`${base}-not-xm.xm`, Buffer.from("This is no module at all, only a line of text.\n")],
  ];
  return copies.map(([name, data]) => {
    const file = path.join(folder, name);
    fs.writeFileSync(file, data);
    return file;
  });
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const engine = await BrantwellEngine.load(fs.readFileSync(options.wasm));
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "wasm-bytes-"));
  const cases = options.modules.map((m) => [m, 44100]);
  for (const m of options.rate48) cases.push([m, 48000]);
  for (const m of options.cut) for (const copy of cutCopies(m, folder)) cases.push([copy, 44100]);
  const natives = cases.map(([module, rate]) =>
    nativeRender(options.render, module, rate === 44100 ? [] : ["--rate", String(rate)]));
  let passed = 0, failed = 0, refusals = 0;
  for (const [pathNumber, pathName] of [[1, "vector"], [0, "scalar"]]) {
    if (!engine.choosePath(pathNumber)) throw new Error(`the ${pathName} path cannot be chosen`);
    cases.forEach(([module, rate], k) => {
      const why = compare(engine, module, rate, natives[k]);
      if (natives[k].failure !== undefined) refusals++;
      if (why === null) passed++;
      else {
        failed++;
        console.log(`FAIL ${module} at ${rate} Hz on the ${pathName} path: ${why}`);
      }
    });
  }
  fs.rmSync(folder, { recursive: true, force: true });
  console.log(`${2 * cases.length} renders compared (${refusals} refusals), on both mixer paths`);
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 && cases.length > 0 ? 0 : 1);
}

// Why the module's render here differs from the native one; null when it does not.
function compare(engine, module, rate, native) {
  const opened = engine.open(fs.readFileSync(module), rate);
  let why = null;
  if (native.failure !== undefined) {
    if (opened.song !== 0) why = `opened here, refused natively: ${native.failure}`;
    else if (opened.text !== native.failure) why = `refused with "${opened.text}", natively "${native.failure}"`;
  } else if (opened.song === 0) {
    why = `refused here: ${opened.text}`;
  } else {
    why = difference(wasmRender(engine, opened.song), native.samples) || seekDifference(engine, opened.song, native.samples);
  }
  if (opened.song !== 0) engine.close(opened.song);
  return why;
}

main().catch((error) => {
  console.log(`FAIL: ${error.stack}`);
  process.exit(1);
});
