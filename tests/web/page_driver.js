// Drives the game's page in Debian's headless Chromium for the Python web
// tests (browser_session.py): one JSON command per line on stdin, one JSON
// answer per line on stdout. Chromium draws WebGL 2 in software
// (SwiftShader), so a frame takes about a tenth of a second: callers wait on
// the page's frame counter, never on the clock alone.
//
//   node page_driver.js CHROMIUM DOWNLOAD_DIR
"use strict";

const readline = require("readline");
const puppeteer = require("puppeteer-core");

const [chromium, downloadDir] = process.argv.slice(2);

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

  // Switched on by the "no WebGL 2" test: a browser that offers none.
  if (sessionStorage.getItem("orvanel-no-webgl2")) {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
      return type === "webgl2" ? null : getContext.call(this, type, ...rest);
    };
  }
}

let browser = null;
let page = null;
let cdp = null;

// Reads from the page. Puppeteer's own evaluate counts as a user gesture,
// which would let the page start its sound: this one does not.
async function query(fn) {
  const result = await cdp.send("Runtime.evaluate", { expression: `(${fn})()`, returnByValue: true,
                                                      userGesture: false });
  if (result.exceptionDetails) throw new Error(result.exceptionDetails.text);
  return result.result.value;
}
const requests = [];
const consoleMessages = [];

async function openPage({ url, width, height, noWebgl2 }) {
  if (page) await page.close();
  page = await browser.newPage();
  page.on("request", (r) => requests.push(r.url()));
  page.on("console", (m) => consoleMessages.push({ type: m.type(), text: m.text() }));
  page.on("pageerror", (e) => consoleMessages.push({ type: "pageerror", text: String(e) }));
  await page.setViewport({ width, height });
  if (noWebgl2) {
    await page.evaluateOnNewDocument(() => sessionStorage.setItem("orvanel-no-webgl2", "1"));
  }
  await page.evaluateOnNewDocument(pageProbe);
  cdp = await page.createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloadDir });
  await page.goto(url, { waitUntil: "load" });
  return true;
}

const commands = {
  async start() {
    browser = await puppeteer.launch({
      executablePath: chromium,
      headless: true,
      // Tests run as root, where Chromium's sandbox cannot start; WebGL 2
      // comes from SwiftShader through ANGLE, with no GPU.
      args: ["--no-sandbox", "--use-angle=swiftshader", "--use-gl=angle", "--enable-unsafe-swiftshader",
             "--ignore-gpu-blocklist"],
      // Puppeteer mutes audio by default; the audio tests listen to it.
      ignoreDefaultArgs: ["--mute-audio"],
    });
    return (await browser.version());
  },
  open: openPage,
  async viewport({ width, height }) { await page.setViewport({ width, height }); return true; },
  async keyDown({ key }) { await page.keyboard.down(key); return true; },
  async keyUp({ key }) { await page.keyboard.up(key); return true; },
  async mouseMove({ x, y }) { await page.mouse.move(x, y); return true; },
  async mouseDown() { await page.mouse.down(); return true; },
  async mouseUp() { await page.mouse.up(); return true; },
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
    return page.screenshot({ type: "png", encoding: "base64", clip: { x, y, width, height, scale } });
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
