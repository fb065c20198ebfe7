// Opening a big figure: read_figure plus the editor's resetFromByteArray, timed in an editor of
// this page; then the real start-up module of the program, whose opening of the same file
// (handed over on the command line, then by each second launch) is timed from its read_figure
// request to its window title request, which its completion action makes.
import { invoke } from "/shell/core.js";
import { vltLoad } from "/build/vltLoad.js";

const rounds = 7;
// The first rounds warm the engine up; the bridge's runs come after them all.
const warmUp = 3;
const report = { baseline: [], read: [], bridge: [] };
const write = () => invoke("save_text_file", { path: "openbench.json", content: JSON.stringify(report) });
const text = (bytes) => new TextDecoder().decode(Uint8Array.from(bytes));

function editor() {
  const box = document.body.appendChild(document.createElement("div"));
  box.id = "benchEditor";
  return new Promise((resolve, reject) =>
    vltLoad("benchEditor", { width: innerWidth, height: innerHeight }, { language: "fr", local: "./", desktopShell: true },
      (error, app) => (error ? reject(error) : resolve({ app, box }))));
}

async function baseline(path) {
  const { app, box } = await editor();
  for (let i = 0; i < warmUp + rounds; i++) {
    const t0 = performance.now();
    const bytes = await invoke("read_figure", { path });
    const t1 = performance.now();
    await new Promise((done) => app.resetFromByteArray(bytes, done));
    if (i < warmUp) continue;
    report.baseline.push(performance.now() - t0);
    report.read.push(t1 - t0);
  }
  app.destroy();
  box.remove();
}

// The bridge's commands, as the page sends them.
function watchCommands(path) {
  const send = window.fetch.bind(window);
  let started = null;
  window.fetch = (url, init) => {
    const name = decodeURIComponent(String(url).replace("ipc://localhost/", ""));
    const body = typeof init?.body === "string" ? init.body : "";
    if (name === "read_figure" && body.includes(path)) started = performance.now();
    if (name === "window:set_title" && body.includes("big.vtj") && started !== null) {
      report.bridge.push(performance.now() - started);
      started = null;
      write();
    }
    return send(url, init);
  };
}

(async () => {
  const { path, entry } = JSON.parse(text(await invoke("read_figure", { path: "openbench-entry.json" })));
  await baseline(path);
  await write();
  watchCommands(path);
  await import(entry);
})().catch((e) => invoke("save_text_file", { path: "openbench.json", content: JSON.stringify({ error: String(e?.stack ?? e) }) }));
