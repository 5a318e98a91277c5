// The digests of the player's computations (tests/numeric_digest.cpp) in
// WebAssembly against the native program's: every line the same, but the
// one of the raw extended values of the semitone scale, which are 80-bit
// numbers natively and 128-bit ones in WebAssembly (the integers made from
// them are in the other lines).
//
//   node numeric_digest_test.js numeric_digest.wasm NATIVE-NUMERIC-DIGEST
"use strict";

const fs = require("fs");
const { execFileSync } = require("child_process");

const RAW_EXTENDED = "semitone-scale";

// The two calls of the system the program makes: writing to its standard
// output, and its exit.
function run(wasmFile) {
  let output = "", status = null, memory = null;
  const imports = {
    wasi_snapshot_preview1: {
      fd_write(fd, iovs, count, written) {
        const view = new DataView(memory.buffer);
        let total = 0;
        for (let k = 0; k < count; k++) {
          const at = view.getUint32(iovs + 8 * k, true), length = view.getUint32(iovs + 8 * k + 4, true);
          if (fd === 1) output += Buffer.from(memory.buffer, at, length).toString("latin1");
          total += length;
        }
        view.setUint32(written, total, true);
        return 0;
      },
      proc_exit(code) {
        status = code;
        throw new Error("exit");
      },
    },
    env: { emscripten_notify_memory_growth() {} },
  };
  const instance = new WebAssembly.Instance(new WebAssembly.Module(fs.readFileSync(wasmFile)), imports);
  memory = instance.exports.memory;
  try {
    instance.exports._start();
  } catch (error) {
    if (status === null) throw error;
  }
  return { output, status: status === null ? 0 : status };
}

const [wasmFile, nativeProgram] = process.argv.slice(2);
const web = run(wasmFile);
const native = execFileSync(nativeProgram).toString("latin1");
const lines = (text) => text.split("\n").filter((line) => line !== "" && !line.startsWith(`${RAW_EXTENDED} `));
const here = lines(web.output), there = lines(native);
let passed = 0, failed = 0;
if (web.status !== 0) {
  console.log(`FAIL the WebAssembly program exited with ${web.status}`);
  failed++;
}
if (here.length !== there.length || there.length === 0) {
  console.log(`FAIL ${here.length} digests here, ${there.length} natively`);
  failed++;
}
there.forEach((line, k) => {
  if (here[k] === line) passed++;
  else {
    console.log(`FAIL natively "${line}", here "${here[k]}"`);
    failed++;
  }
});
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
