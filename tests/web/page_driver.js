// Drives the game's page in Debian's headless Chromium, or in Debian's
// Firefox ESR on an X display, for the Python web tests
// (browser_session.py): one JSON command per line on stdin, one JSON answer
// per line on stdout. Both draw WebGL 2 in software, so a frame takes about a
// tenth of a second: callers wait on the page's frame counter, never on the
// clock alone.
//
//   node page_driver.js BROWSER_EXECUTABLE DOWNLOAD_DIR
"use strict";

const readline = require("readline");
const puppeteer = require("puppeteer-core");

const [executable, downloadDir] = process.argv.slice(2);
const LAN_HOST = "lan.orvanel.test";
// Firefox is driven over WebDriver BiDi, which has no Chromium DevTools
// session: no downloads, throttling or touch emulation there.
const firefox = /firefox/.test(executable);

// Runs in the page before any of its own scripts; test-only.
function pageProbe() {
  const probe = { frames: 0, firstFrameAt: null, keys: [], levels: [], contexts: [] };
  window.orvanelProbe = probe;

  // Every animation frame the page asks for is one of the game's frames.
  const requestFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = function (callback) {
    return requestFrame(function (time) {
      probe.frames += 1;
      if (probe.firstFrameAt === null) probe.firstFrameAt = performance.now();
      callback(time);
    });
  };

  // Whether the page kept each key from the browser (listened to last).
  for (const type of ["keydown", "keyup"]) {
    window.addEventListener(type, (e) => {
      probe.keys.push({ type, code: e.code, prevented: e.defaultPrevented });
    });
  }

  // A copy of whatever is played goes to an analyser, sampled a few times a
  // second: [ms since load, RMS of the last 0.3 s, context state].
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) {
      const context = target.context;
      let tap = probe.contexts.find((t) => t.context === context);
      if (!tap) {
        const analyser = context.createAnalyser();
        analyser.fftSize = 16384;
        tap = { context, analyser, data: new Float32Array(analyser.fftSize) };
        probe.contexts.push(tap);
      }
      connect.call(this, tap.analyser);
    }
    return connect.call(this, target, ...rest);
  };
  setInterval(() => {
    for (const tap of probe.contexts) {
      tap.analyser.getFloatTimeDomainData(tap.data);
      let sum = 0;
      for (const v of tap.data) sum += v * v;
      probe.levels.push([performance.now(), Math.sqrt(sum / tap.data.length), tap.context.state]);
    }
  }, 50);

  // Whether the page kept touches and the context menu from the browser,
  // and what its loading bar showed (sampled whenever it changes).
  probe.cancels = [];
  for (const type of ["touchstart", "touchmove", "touchend", "contextmenu"]) {
    window.addEventListener(type, (e) => {
      probe.cancels.push({ type, target: e.target.id || e.target.tagName, prevented: e.defaultPrevented });
    });
  }
  // Whether the page cancelled the loss of its WebGL context, once every
  // listener had it.
  probe.lostPrevented = null;
  window.addEventListener("webglcontextlost", (e) => {
    setTimeout(() => { probe.lostPrevented = e.defaultPrevented; });
  }, true);
  probe.progress = [];
  const sample = () => {
    const bar = document.getElementById("progress");
    if (!bar) return;
    const now = [bar.hidden, bar.hasAttribute("value") ? bar.value : null];
    const last = probe.progress[probe.progress.length - 1];
    if (!last || last[0] !== now[0] || last[1] !== now[1]) probe.progress.push(now);
  };
  new MutationObserver(sample).observe(document, { subtree: true, attributes: true, childList: true });

  // Which build each module the page compiled says it is: a test's second
  // build carries its name in a custom section, which the game ignores.
  probe.modules = [];
  const note = (result) => {
    const module = result instanceof WebAssembly.Module ? result : result && result.module;
    if (module) {
      const named = WebAssembly.Module.customSections(module, "orvanel-test-build");
      probe.modules.push(named.length ? new TextDecoder().decode(named[0]) : "");
    }
    return result;
  };
  for (const name of ["instantiateStreaming", "instantiate", "compileStreaming", "compile"]) {
    const original = WebAssembly[name];
    if (original) WebAssembly[name] = function (...args) { return original.apply(this, args).then(note); };
  }

  // A gamepad with the standard mapping in place of the browser's own, as
  // the Gamepad API gives one: the test presses its buttons and moves its
  // axes (probe.pad), and announces it as a browser does when a pad is first
  // used. One announced in this tab before it loaded is there from the start.
  const pad = { id: "Test pad (STANDARD GAMEPAD)", index: 0, connected: false, mapping: "standard",
                timestamp: 0, axes: [0, 0, 0, 0],
                buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })) };
  const announce = (type) => {
    const event = new Event(type);
    Object.defineProperty(event, "gamepad", { value: pad });
    window.dispatchEvent(event);
  };
  probe.pad = {
    connect() { pad.connected = true; pad.timestamp = performance.now(); announce("gamepadconnected");
                try { sessionStorage.setItem("orvanel-test-pad", "1"); } catch (refused) {} },
    disconnect() { pad.connected = false; announce("gamepaddisconnected");
                   try { sessionStorage.removeItem("orvanel-test-pad"); } catch (refused) {} },
    button(i, down) { pad.buttons[i] = { pressed: down, touched: down, value: down ? 1 : 0 };
                      pad.timestamp = performance.now(); },
    axis(i, value) { pad.axes[i] = value; pad.timestamp = performance.now(); },
  };
  navigator.getGamepads = () => [pad.connected ? pad : null];
  let padAtLoad = false;
  try {
    padAtLoad = !!sessionStorage.getItem("orvanel-test-pad");
  } catch (refused) {}
  if (padAtLoad) probe.pad.connect();

  // Switched on by a test for one tab: the page's module waits until the
  // test lets it go (probe.releaseModule()), as on a slow phone, so that
  // another tab can act while this one is halfway through loading: it has
  // its script, and has not yet asked for its module.
  probe.moduleHeld = false;
  if (window.orvanelHoldModule) {
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    probe.releaseModule = () => { release(); return true; };
    let module;
    Object.defineProperty(window, "Module", {
      configurable: true,
      get() { return module; },
      set(value) {
        module = value;
        const instantiate = value && value.instantiateWasm;
        if (!instantiate || instantiate.held) return;
        value.instantiateWasm = function (imports, receive) {
          probe.moduleHeld = true;
          held.then(() => instantiate.call(value, imports, receive));
          return {};
        };
        value.instantiateWasm.held = true;
      },
    });
  }

  // Switched on by the "no WebGL 2" test: a browser that offers none.
  let noWebgl2 = false;
  try {
    noWebgl2 = !!sessionStorage.getItem("orvanel-no-webgl2");
  } catch (refused) {}  // a browser that keeps no site data
  if (noWebgl2) {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
      return type === "webgl2" ? null : getContext.call(this, type, ...rest);
    };
  }
}

let browser = null;
// The tabs, by name; commands act on the current one (page, cdp).
const tabs = {};
let page = null;
let cdp = null;
let otherTab = null;  // the tab that hides the game's (hide)

// Reads from the page. Puppeteer's own evaluate counts as a user gesture,
// which would let the page start its sound: this one does not.
async function query(fn) {
  if (firefox) return page.evaluate(`(${fn})()`);
  const result = await cdp.send("Runtime.evaluate", { expression: `(${fn})()`, returnByValue: true,
                                                      awaitPromise: true, userGesture: false });
  if (result.exceptionDetails) throw new Error(result.exceptionDetails.text);
  return result.result.value;
}
const requests = [];
const consoleMessages = [];
// What the tabs' responses were (Chromium), for `responses`.
const responses = [];
// What watchWorkers saw, and the session it listens on.
const workerChanges = [];
let workerWatch = null;

// `touch`: a phone's screen, touch only; `noScript`: JavaScript off;
// `throttle`: the module arrives at this many bytes a second; `tab`: the
// tab it opens in (one of that name is closed first, others stay open);
// `holdModule`: its module waits for the test (see pageProbe).
async function openPage({ url, width, height, noWebgl2, touch, noScript, throttle, tab, holdModule }) {
  if (tabs[tab]) await tabs[tab].page.close();
  page = await browser.newPage();
  cdp = null;
  tabs[tab] = { page, cdp };
  page.on("request", (r) => requests.push(r.url()));
  page.on("console", (m) => consoleMessages.push({ type: m.type(), text: m.text() }));
  page.on("pageerror", (e) => consoleMessages.push({ type: "pageerror", text: String(e) }));
  await page.setViewport({ width, height, hasTouch: !!touch, isMobile: !!touch });
  if (noWebgl2) {
    await page.evaluateOnNewDocument(() => sessionStorage.setItem("orvanel-no-webgl2", "1"));
  }
  if (noScript) await page.setJavaScriptEnabled(false);
  if (holdModule) await page.evaluateOnNewDocument(() => { window.orvanelHoldModule = true; });
  await page.evaluateOnNewDocument(pageProbe);
  if (!firefox) {
    cdp = await page.createCDPSession();
    tabs[tab].cdp = cdp;
    await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloadDir });
    // Who answered each response, for `responses`.
    cdp.on("Network.responseReceived", ({ response, type }) => {
      responses.push({ at: Date.now(), tab, url: response.url, type, status: response.status,
                       fromServiceWorker: !!response.fromServiceWorker,
                       source: response.serviceWorkerResponseSource || null,
                       route: response.serviceWorkerRouterInfo || null });
    });
    await cdp.send("Network.enable");
    if (throttle) {
      await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 20,
                                                           downloadThroughput: throttle,
                                                           uploadThroughput: throttle });
    }
  }
  await page.goto(url, { waitUntil: "load" });
  return true;
}

// WebDriver BiDi names Space by the character it types.
function keyName(key) { return firefox && key === "Space" ? " " : key; }

const commands = {
  // `noStorage`: Firefox refuses every page its storage, as a browser set
  // to keep no site data does (service workers included).
  async start({ noStorage }) {
    if (firefox) {
      // On the X display the tests give it: headless Firefox may draw with
      // no WebGL 2 at all.
      const prefs = { "webgl.force-enabled": true, "media.autoplay.block-webaudio": false };
      if (noStorage) prefs["network.cookie.cookieBehavior"] = 2;
      browser = await puppeteer.launch({ browser: "firefox", executablePath: executable, headless: false,
                                         extraPrefsFirefox: prefs });
      return (await browser.version());
    }
    browser = await puppeteer.launch({
      executablePath: executable,
      headless: true,
      // Tests run as root, where Chromium's sandbox cannot start; WebGL 2
      // comes from SwiftShader through ANGLE, with no GPU.
      // LAN_HOST reaches the test server too, as a page on a LAN address
      // would be reached: by plain http, which is no secure context.
      args: ["--no-sandbox", "--use-angle=swiftshader", "--use-gl=angle", "--enable-unsafe-swiftshader",
             "--ignore-gpu-blocklist", `--host-resolver-rules=MAP ${LAN_HOST} 127.0.0.1`],
      // Puppeteer mutes audio by default; the audio tests listen to it.
      ignoreDefaultArgs: ["--mute-audio"],
    });
    return (await browser.version());
  },
  open: openPage,
  // Makes the tab of that name the current one, in front, as a player
  // switching to it.
  async tab({ name }) {
    ({ page, cdp } = tabs[name]);
    await page.bringToFront();
    return true;
  },
  async viewport({ width, height }) {
    const touch = page.viewport().hasTouch;  // a phone turned stays a phone
    await page.setViewport({ width, height, hasTouch: touch, isMobile: touch });
    return true;
  },
  // Loads the page again, as the browser's reload button does.
  async reload() { await page.reload({ waitUntil: "load" }); return true; },
  // Test-only: one DevTools protocol call (Chromium), its answer returned.
  async cdp({ method, params }) { return cdp.send(method, params || {}); },
  // Test-only (Chromium): from now on, every change the browser reports in
  // a service worker version (its state, and whether its thread runs), kept
  // in order for `workerChanges`. Watched from a blank tab of its own, which
  // outlives the game's tabs; the game's tab stays in front.
  async watchWorkers() {
    if (!workerWatch) {
      const watcher = await browser.newPage();
      workerWatch = await watcher.createCDPSession();
      await page.bringToFront();
      workerWatch.on("ServiceWorker.workerVersionUpdated", ({ versions }) => {
        for (const v of versions) {
          workerChanges.push({ at: Date.now(), version: v.versionId, script: v.scriptURL,
                               status: v.status, running: v.runningStatus });
        }
      });
      await workerWatch.send("ServiceWorker.enable");
    }
    return true;
  },
  async workerChanges() { return workerChanges; },
  // Test-only (Chromium): every response each tab had, in order, with who
  // answered it: a service worker or not, from where, and which of the
  // worker's routes, if any, the browser took. Both lists note when each
  // entry came (this process's clock), so that one can be set against the
  // other.
  async responses() { return responses; },
  // The game's tab hidden behind another that the browser shows, as a
  // player switching tabs hides it; `show` brings it to the front again.
  // Each answers the game page's visibility.
  async hide() {
    if (!otherTab) otherTab = await browser.newPage();
    await otherTab.bringToFront();
    return query(() => document.visibilityState);
  },
  async show() {
    await page.bringToFront();
    return query(() => document.visibilityState);
  },
  async keyDown({ key }) { await page.keyboard.down(keyName(key)); return true; },
  async keyUp({ key }) { await page.keyboard.up(keyName(key)); return true; },
  async mouseMove({ x, y }) { await page.mouse.move(x, y); return true; },
  async mouseDown() { await page.mouse.down(); return true; },
  async mouseUp() { await page.mouse.up(); return true; },
  async touchDown({ x, y }) { await page.touchscreen.touchStart(x, y); return true; },
  async touchUp() { await page.touchscreen.touchEnd(); return true; },
  async rightClick({ x, y }) { await page.mouse.click(x, y, { button: "right" }); return true; },
  // Test-only: an expression evaluated in the page, its value returned.
  async run({ expression }) { return query(`() => (${expression})`); },
  // Where each element the player may see is, and whether it shows.
  async elements() {
    return query(() => {
      const found = {};
      for (const el of document.querySelectorAll("button, #turn, #message, #progress, noscript p, canvas")) {
        const r = el.getBoundingClientRect();
        const style = getComputedStyle(el);
        found[el.id || el.tagName.toLowerCase()] = {
          x: r.x, y: r.y, width: r.width, height: r.height,
          shown: style.display !== "none" && style.visibility !== "hidden" && r.width > 0 && r.height > 0,
          name: el.getAttribute("aria-label"), text: el.textContent.trim(), color: style.color,
          background: style.backgroundColor, pressed: el.getAttribute("aria-pressed") };
      }
      found.fullscreenElement = document.fullscreenElement ? (document.fullscreenElement.id || "?") : null;
      found.viewport = { width: innerWidth, height: innerHeight, scale: visualViewport ? visualViewport.scale : 1 };
      return found;
    });
  },
  async frames() { return query(() => window.orvanelProbe.frames); },
  async probe() {
    return query(() => {
      const p = window.orvanelProbe;
      return { frames: p.frames, firstFrameAt: p.firstFrameAt, keys: p.keys, levels: p.levels,
               audio: p.contexts.map((t) => t.context.state) };
    });
  },
  async page() {
    return query(() => {
      const canvas = document.getElementById("canvas");
      const r = canvas.getBoundingClientRect();
      const style = getComputedStyle(canvas);
      return { title: document.title, message: document.getElementById("message").textContent,
               canvas: { x: r.x, y: r.y, width: r.width, height: r.height, display: style.display,
                         rendering: style.imageRendering, pixelWidth: canvas.width, pixelHeight: canvas.height },
               scrollX: window.scrollX, scrollY: window.scrollY };
    });
  },
  // A PNG of a region of the page, in base64; `scale` resamples it.
  async shot({ x, y, width, height, scale }) {
    // Firefox takes no scale: the caller resamples.
    const clip = scale === 1 || firefox ? { x, y, width, height } : { x, y, width, height, scale };
    return page.screenshot({ type: "png", encoding: "base64", clip });
  },
  async log() { return { requests, console: consoleMessages }; },
  async stop() {
    if (browser) await browser.close();
    browser = null;
    return true;
  },
};

const lines = readline.createInterface({ input: process.stdin });
let queue = Promise.resolve();
lines.on("line", (line) => {
  queue = queue.then(async () => {
    const { cmd, args } = JSON.parse(line);
    let answer;
    try {
      answer = { value: await commands[cmd](args || {}) };
    } catch (error) {
      answer = { error: `${cmd}: ${error && error.stack ? error.stack : error}` };
    }
    process.stdout.write(JSON.stringify(answer) + "\n");
  });
});
lines.on("close", () => { queue.then(() => commands.stop()).then(() => process.exit(0)); });
