// A song played through the audio worklet (worklet.js), for the page and
// for the single-file program pages: sets globalThis.BrantwellPlayer.
//
//   const player = await BrantwellPlayer.create({wasm, engineUrl, workletUrl});
//   const opened = await player.open(moduleBytes);   // {ok, text}
//   player.play();   // from a click or a key, as browsers require
//
// wasm is brantwell.wasm's bytes; the URLs are those of engine.js and
// worklet.js (a page's own files, or blob URLs of their text).
(function () {
  "use strict";

  const PROCESSOR = "brantwell";

  async function addProcessor(context, sources) {
    await context.audioWorklet.addModule(sources.engineUrl);
    await context.audioWorklet.addModule(sources.workletUrl);
    return new AudioWorkletNode(context, PROCESSOR, {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
      processorOptions: { wasm: sources.wasm.slice(0) },
    });
  }

  // The next message of one of the given types from the processor.
  function reply(node, types) {
    return new Promise((resolve) => {
      const listener = (event) => {
        if (!types.includes(event.data.type)) return;
        node.port.removeEventListener("message", listener);
        resolve(event.data);
      };
      node.port.addEventListener("message", listener);
      node.port.start();
    });
  }

  class Player {
    constructor(context, node) {
      this.context = context;
      this.node = node;
      this.positions = [];  // as rendered, oldest first
      this.onposition = null;
      node.port.addEventListener("message", (event) => {
        if (event.data.type !== "position") return;
        this.positions.push(event.data);
        if (this.positions.length > 256) this.positions.shift();
      });
      node.port.start();
      node.connect(context.destination);
    }

    get rate() { return this.context.sampleRate; }

    // Opens the module's bytes in the worklet: {ok, text}.
    async open(module) {
      const answer = reply(this.node, ["opened", "refused"]);
      this.positions = [];
      this.node.port.postMessage({ type: "open", module: module.slice(0) });
      const got = await answer;
      return { ok: got.type === "opened", text: got.text || "" };
    }

    // Plays on (from the start once the song has ended): the positions kept
    // are of what played before, the end among them, so they go.
    play() {
      this.positions = [];
      this.context.resume();
      this.node.port.postMessage({ type: "play" });
    }

    pause() { this.node.port.postMessage({ type: "pause" }); }
    seek(frame) {
      this.positions = [];
      this.node.port.postMessage({ type: "seek", frame });
    }
    volume(gain) { this.node.port.postMessage({ type: "volume", gain }); }
    repeat(count) { this.node.port.postMessage({ type: "repeat", count }); }

    // The position of what the output plays now: the last one rendered for
    // a time the output has reached.
    heard() {
      const now = this.context.getOutputTimestamp().contextTime || this.context.currentTime;
      let heard = null;
      for (const p of this.positions) if (p.time <= now || heard === null) heard = p;
      return heard;
    }

    close() { return this.context.close(); }
  }

  globalThis.BrantwellPlayer = {
    async create(sources) {
      const context = new AudioContext();
      const node = await addProcessor(context, sources);
      await reply(node, ["ready"]);
      return new Player(context, node);
    },

    // The same processor in an OfflineAudioContext: `frames` frames at
    // `rate` of the module from frame `from` (a seek, or 0): {values}, the
    // 16-bit values it carried (an Int16Array, left first), with the count
    // of output values that were not such a value exactly; or {refused: text}.
    async renderOffline(sources, module, rate, frames, from) {
      const context = new OfflineAudioContext(2, frames, rate);
      const node = await addProcessor(context, sources);
      node.connect(context.destination);
      const answer = reply(node, ["opened", "refused"]);
      node.port.postMessage({ type: "open", module: module.slice(0) });
      const got = await answer;
      if (got.type === "refused") return { refused: got.text };
      const playing = reply(node, ["sought"]);
      node.port.postMessage({ type: "play" });
      node.port.postMessage({ type: "seek", frame: from });  // answered once play has been taken
      await playing;
      const rendered = await context.startRendering();
      const left = rendered.getChannelData(0), right = rendered.getChannelData(1);
      const values = new Int16Array(2 * frames);
      let inexact = 0;  // values that were no 16-bit value over 32768
      for (let k = 0; k < frames; k++) {
        for (const [side, data] of [[0, left], [1, right]]) {
          const value = data[k] * 32768;
          if (!Number.isInteger(value) || value < -32768 || value > 32767) inexact++;
          values[2 * k + side] = value;
        }
      }
      return { values, inexact };
    },
  };
})();
