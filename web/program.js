// The program as a page (make program WEB=1): its banner, "?" with its text
// in a box of the page's own, and "Close". The music starts on the first
// click or key, as browsers require, and plays on for ever as the program's
// does; "Close" stops it and closes the program's box. Everything is in the
// page itself: the song, the banner and brantwell.wasm as base64, the
// worklet's scripts as text made into blob URLs.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const FOR_EVER = -1;

  function decoded(id) {
    const text = atob($(id).textContent.trim());
    const bytes = new Uint8Array(text.length);
    for (let k = 0; k < text.length; k++) bytes[k] = text.charCodeAt(k);
    return bytes;
  }

  // A data URL: a page opened from its file has no origin of its own, and
  // its worklet takes no blob URL, while a data URL loads everywhere.
  function scriptUrl(id) {
    const bytes = new TextEncoder().encode($(id).textContent);
    let text = "";
    for (let k = 0; k < bytes.length; k += 32768) text += String.fromCharCode.apply(null, bytes.subarray(k, k + 32768));
    return "data:text/javascript;base64," + btoa(text);
  }

  const song = decoded("song");
  const sources = { wasm: decoded("wasm").buffer, engineUrl: scriptUrl("engine-source"),
                    workletUrl: scriptUrl("worklet-source") };
  let player = null;  // once the music has started
  let closed = false;

  async function startMusic() {
    document.removeEventListener("pointerdown", startMusic, true);
    document.removeEventListener("keydown", startMusic, true);
    $("hint").hidden = true;
    const made = await BrantwellPlayer.create(sources);
    if (closed) {
      made.close();
      return;
    }
    player = made;
    await player.open(song);
    player.repeat(FOR_EVER);
    player.play();
  }

  document.addEventListener("pointerdown", startMusic, true);
  document.addEventListener("keydown", startMusic, true);
  $("info").addEventListener("click", () => {
    $("box").hidden = false;
    $("box-ok").focus();
  });
  $("box-ok").addEventListener("click", () => {
    $("box").hidden = true;
    $("info").focus();
  });
  $("close").addEventListener("click", () => {
    closed = true;
    if (player !== null) player.close();
    player = null;
    $("program").hidden = true;
    $("closed").hidden = false;
  });

  // For the browser test: the worklet on this page's song, offline.
  window.brantwellProgram = {
    renderOffline: (rate, frames) => BrantwellPlayer.renderOffline(sources, song, rate, frames, 0),
    heard: () => (player ? player.heard() : null),
    state: () => (player ? player.context.state : closed ? "closed" : "waiting"),
  };
})();
