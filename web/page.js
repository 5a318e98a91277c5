// The page that plays any module: a file dropped or chosen is opened by the
// engine on the page (its facts, or the reason it is refused) and in the
// audio worklet, which plays it at the context's own rate.
"use strict";

const sources = { engineUrl: "engine.js", workletUrl: "worklet.js", wasm: null };
const $ = (id) => document.getElementById(id);
const page = {
  engine: null,   // the page's own engine: facts and refusals
  player: null,   // the worklet's, made with the first module
  making: null,   // the promise of it, which every open waits for
  module: null,   // the module's bytes
  facts: null,
  playing: false,
  dragging: false,
};

// m:ss, to the nearest second, as the tools show times.
function clock(seconds) {
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

function showRefusal(text) {
  $("refused").textContent = text;
  $("refused").hidden = text === "";
}

function showFacts(facts, rate) {
  $("title").textContent = facts.title || "(no title)";
  $("tracker").textContent = facts.tracker || "(none given)";
  $("channels").textContent = String(facts.channels);
  const orders = `${facts.orders} order${facts.orders === 1 ? "" : "s"}`;
  $("length").textContent = `${clock(facts.passFrames / rate)} (${orders})` +
                            (facts.endless ? ", never ends: its first 30 minutes" : "");
  $("heard").textContent = "order 0, row 0";
  $("position").max = String(facts.passFrames);
  $("position").value = "0";
  $("time").textContent = "0:00";
  $("song").hidden = false;
}

function setPlaying(playing) {
  page.playing = playing;
  $("play").textContent = playing ? "Pause" : "Play";
}

async function openModule(name, bytes) {
  // One player however many files come before it is ready.
  if (page.making === null) page.making = BrantwellPlayer.create(sources);
  page.player = await page.making;
  if (page.playing) page.player.pause();
  setPlaying(false);
  $("play").disabled = true;
  const opened = page.engine.open(bytes, page.player.rate);
  if (opened.song === 0) {
    $("song").hidden = true;
    page.module = null;
    showRefusal(`${name}: ${opened.text}`);
    return;
  }
  page.facts = page.engine.facts(opened.song);
  page.engine.close(opened.song);
  showRefusal(page.facts.warning === "" ? "" : `${name}: ${page.facts.warning}`);
  page.module = bytes;
  showFacts(page.facts, page.player.rate);
  await page.player.open(bytes);
  page.player.volume($("volume").value / 100);
  $("play").disabled = false;
}

async function openFile(file) {
  if (file) await openModule(file.name, new Uint8Array(await file.arrayBuffer()));
}

// What is heard: order, row and the place on the bar, every frame the page draws.
function follow() {
  const heard = page.player && page.module ? page.player.heard() : null;
  if (heard !== null) {
    $("heard").textContent = `order ${heard.order}, row ${heard.row}`;
    if (!page.dragging) {
      $("position").value = String(heard.frame);
      $("time").textContent = clock(heard.frame / page.player.rate);
    }
    if (heard.ended && page.playing) setPlaying(false);
  }
  requestAnimationFrame(follow);
}

function wire() {
  $("file").addEventListener("change", () => openFile($("file").files[0]));
  const drop = $("drop");
  drop.addEventListener("dragover", (event) => {
    event.preventDefault();
    drop.classList.add("over");
  });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", (event) => {
    event.preventDefault();
    drop.classList.remove("over");
    openFile(event.dataTransfer.files[0]);
  });
  $("play").addEventListener("click", () => {
    if (page.playing) page.player.pause();
    else page.player.play();
    setPlaying(!page.playing);
  });
  const bar = $("position");
  bar.addEventListener("input", () => {
    page.dragging = true;
    $("time").textContent = clock(Number(bar.value) / page.player.rate);
  });
  bar.addEventListener("change", () => {
    page.dragging = false;
    page.player.seek(Number(bar.value));
  });
  $("volume").addEventListener("input", () => page.player && page.player.volume($("volume").value / 100));
}

// For the browser test: the worklet of this page in an OfflineAudioContext,
// on the module open now.
window.brantwellPage = {
  ready: (async () => {
    sources.wasm = await (await fetch("brantwell.wasm")).arrayBuffer();
    page.engine = await BrantwellEngine.load(sources.wasm);
    wire();
    requestAnimationFrame(follow);
  })(),
  openModule,
  renderOffline: (rate, frames, from) => BrantwellPlayer.renderOffline(sources, page.module, rate, frames, from),
  heard: () => (page.player ? page.player.heard() : null),
};
