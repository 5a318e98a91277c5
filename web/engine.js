// Brantwell's engine (brantwell.wasm) for scripts: a page, its audio
// worklet and Node.js load this one file, which sets globalThis.BrantwellEngine.
// It is a plain script with no imports, so that a worklet can take it as a
// module of its own before the processor's (both share the worklet's global
// scope) and a single-file page can carry it as text.
(function () {
  "use strict";

  const MUSIC_FROM_MEMORY = 1;
  // The names of the offsets BrantwellWebLayout gives, in its order.
  const LAYOUT = [
    "factsSize", "title", "tracker", "version", "channels", "patterns", "instruments", "samples", "orders",
    "restart", "linear", "speed", "bpm", "rate", "passFrames", "loopFrame", "endless", "warning",
    "positionSize", "order", "pattern", "row", "tick", "positionSpeed", "positionBpm", "pass", "voices",
    "soundingChannels", "frame", "failureSize", "code", "text",
  ];
  const FACT_NUMBERS = ["version", "channels", "patterns", "instruments", "samples", "orders", "restart", "linear",
                        "speed", "bpm", "rate", "endless"];

  // The imports a standalone Emscripten reactor asks for: the heap's growth
  // is seen by reading the memory's buffer afresh at every use.
  const IMPORTS = { env: { emscripten_notify_memory_growth() {} } };

  class Engine {
    constructor(instance) {
      this.calls = instance.exports;
      this.calls._initialize();
      const at = this.calls.BrantwellWebLayout();
      const words = new Int32Array(this.calls.memory.buffer, at, LAYOUT.length);
      this.layout = {};
      LAYOUT.forEach((name, k) => { this.layout[name] = words[k]; });
      this.scratch = this.calls.malloc(Math.max(this.layout.factsSize, this.layout.positionSize,
                                                this.layout.failureSize));
      this.frames = 0;  // frames the render buffer holds
      this.buffer = 0;
    }

    bytes() { return new Uint8Array(this.calls.memory.buffer); }
    view() { return new DataView(this.calls.memory.buffer); }

    text(at, most) {
      const bytes = this.bytes();
      let end = at;
      while (end < at + most && bytes[end] !== 0) end++;
      let text = "";
      for (let k = at; k < end; k++) text += String.fromCharCode(bytes[k]);
      return text;
    }

    // Opens the module's bytes at `rate` frames a second: {song, code, text},
    // song 0 when it is refused, with the reason the tools give.
    open(module, rate) {
      const image = this.calls.malloc(Math.max(module.length, 1));
      if (image === 0) return { song: 0, code: 6, text: "out of memory for the module's bytes" };
      this.bytes().set(module, image);
      const song = this.calls.MusicOpen(image, module.length, MUSIC_FROM_MEMORY, rate, this.scratch);
      this.calls.free(image);
      const code = this.view().getInt32(this.scratch + this.layout.code, true);
      return { song, code, text: this.text(this.scratch + this.layout.text, 160) };
    }

    close(song) { this.calls.MusicClose(song); }

    facts(song) {
      this.calls.MusicGetFacts(song, this.scratch);
      const view = this.view(), base = this.scratch, l = this.layout;
      const facts = {
        title: this.text(base + l.title, 21),
        tracker: this.text(base + l.tracker, 21),
        warning: this.text(base + l.warning, 160),
        passFrames: Number(view.getBigInt64(base + l.passFrames, true)),
        loopFrame: Number(view.getBigInt64(base + l.loopFrame, true)),
      };
      for (const name of FACT_NUMBERS) facts[name] = view.getInt32(base + l[name], true);
      return facts;
    }

    position(song) {
      this.calls.MusicGetPosition(song, this.scratch);
      const view = this.view(), base = this.scratch, l = this.layout;
      const number = (name) => view.getInt32(base + l[name], true);
      return {
        order: number("order"), pattern: number("pattern"), row: number("row"), tick: number("tick"),
        speed: number("positionSpeed"), bpm: number("positionBpm"), pass: number("pass"),
        voices: number("voices"), channels: number("soundingChannels"),
        frame: Number(view.getBigInt64(base + l.frame, true)),
      };
    }

    // Room for `count` stereo frames of either kind, kept from call to call.
    room(count) {
      if (count > this.frames) {
        if (this.buffer !== 0) this.calls.free(this.buffer);
        this.buffer = this.calls.malloc(count * 8);
        this.frames = this.buffer === 0 ? 0 : count;
      }
      return this.buffer;
    }

    // The next frames, up to count: an Int16Array of 2 × the frames rendered
    // (left first), valid until the next render.
    render(song, count) {
      const at = this.room(count);
      if (at === 0) return new Int16Array(0);
      const got = this.calls.MusicRender(song, at, count);
      return new Int16Array(this.calls.memory.buffer, at, 2 * got);
    }

    // The same as floats, 1.0 at 16-bit full scale.
    renderFloat(song, count) {
      const at = this.room(count);
      if (at === 0) return new Float32Array(0);
      const got = this.calls.MusicRenderFloat(song, at, count);
      return new Float32Array(this.calls.memory.buffer, at, 2 * got);
    }

    ended(song) { return this.calls.MusicEnded(song) !== 0; }
    setRepeat(song, count) { this.calls.MusicSetRepeat(song, count); }
    seekFrame(song, frame) { return Number(this.calls.MusicSeekFrame(song, BigInt(Math.floor(frame)))); }
    seekSeconds(song, seconds) { return Number(this.calls.MusicSeekSeconds(song, seconds)); }
    seekOrder(song, order, row) { return Number(this.calls.MusicSeekOrder(song, order, row)); }
    mute(song, channels) { this.calls.MusicMuteChannels(song, channels >>> 0); }
    setGain(song, gain) { this.calls.MusicSetGain(song, gain); }
    setStereo(song, percent) { this.calls.MusicSetStereo(song, percent); }
    // 0 the scalar mixer, 1 the vector one; true when taken.
    choosePath(path) { return this.calls.BrantwellWebChoosePath(path) !== 0; }
  }

  globalThis.BrantwellEngine = {
    // From the .wasm's bytes (or a compiled WebAssembly.Module): a promise of an Engine.
    async load(wasm) {
      const result = await WebAssembly.instantiate(wasm, IMPORTS);
      return new Engine(result.instance || result);
    },
    // The same at once, for a compiled module (an audio worklet's start).
    fromModule(module) { return new Engine(new WebAssembly.Instance(module, IMPORTS)); },
  };
})();
