// The audio worklet's processor: the engine renders each 128-frame quantum
// in the worklet itself, at the context's own rate (sampleRate), as 16-bit
// frames carried as floats (value / 32768, exact), so that what is heard is
// the player's bytes. engine.js is added to the worklet first and sets
// globalThis.BrantwellEngine here.
//
// Messages from the page: {type: "open", module: ArrayBuffer}, {type:
// "play"}, {type: "pause"}, {type: "seek", frame}, {type: "volume", gain},
// {type: "repeat", count} (MusicSetRepeat's count: -1 for ever).
// To the page: {type: "opened"} or {type: "refused", text}, {type:
// "sought", frame} when a seek is done, and
// {type: "position", time, order, row, frame, ended} for quanta as they
// are rendered (time: the context time of the quantum's first frame).
"use strict";

const FULL_SCALE = 32768;
const POSITION_EVERY = 4;  // quanta between position messages (about 11 ms)

class BrantwellProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.engine = null;
    this.song = 0;
    this.playing = false;
    this.quanta = 0;
    this.waiting = [];  // messages that came before the engine was ready
    this.port.onmessage = (event) => this.received(event.data);
    WebAssembly.compile(options.processorOptions.wasm).then((module) => {
      this.engine = BrantwellEngine.fromModule(module);
      for (const message of this.waiting) this.received(message);
      this.waiting = [];
      this.port.postMessage({ type: "ready" });
    });
  }

  received(message) {
    if (this.engine === null) {
      this.waiting.push(message);
      return;
    }
    const engine = this.engine;
    if (message.type === "open") {
      if (this.song !== 0) engine.close(this.song);
      this.playing = false;
      const opened = engine.open(new Uint8Array(message.module), sampleRate);
      this.song = opened.song;
      this.port.postMessage(opened.song !== 0 ? { type: "opened" } : { type: "refused", text: opened.text });
      if (opened.song !== 0) this.tell(currentTime);
    } else if (this.song === 0) {
      return;
    } else if (message.type === "play") {
      if (engine.ended(this.song)) engine.seekFrame(this.song, 0);
      this.playing = true;
    } else if (message.type === "pause") {
      this.playing = false;
    } else if (message.type === "seek") {
      const frame = engine.seekFrame(this.song, message.frame);
      this.port.postMessage({ type: "sought", frame });
      this.tell(currentTime);
    } else if (message.type === "volume") {
      engine.setGain(this.song, message.gain);
    } else if (message.type === "repeat") {
      engine.setRepeat(this.song, message.count);
    }
  }

  // Where the song is at the next frame to render, which plays at `time`.
  tell(time) {
    const at = this.engine.position(this.song);
    this.port.postMessage({ type: "position", time, order: at.order, row: at.row, frame: at.frame,
                            ended: this.engine.ended(this.song), playing: this.playing });
  }

  process(inputs, outputs) {
    const left = outputs[0][0], right = outputs[0][1];
    if (!this.playing || this.song === 0) return true;  // silence: the outputs come zeroed
    if (this.quanta++ % POSITION_EVERY === 0) this.tell(currentTime);
    const frames = this.engine.render(this.song, left.length);
    const got = frames.length / 2;
    for (let k = 0; k < got; k++) {
      left[k] = frames[2 * k] / FULL_SCALE;
      right[k] = frames[2 * k + 1] / FULL_SCALE;
    }
    if (got < left.length) {  // the end of the song: silence from here
      this.playing = false;
      this.tell(currentTime + got / sampleRate);
    }
    return true;
  }
}

registerProcessor("brantwell", BrantwellProcessor);
