// Runs what plan.json (in the working folder) asks and writes report.json:
// "fifo": {calls, bytes} saves that many bytes that many times into the
// FIFO "fifo" at once, and fetches an asset while they wait; "big": asks
// the size of big.bin, then reads it.
import { invoke } from "/shell/core.js";

const text = (bytes) => new TextDecoder().decode(new Uint8Array(bytes));
const settle = (promise, started) =>
  promise.then(
    (value) => ({ ok: true, value, at: performance.now() - started }),
    (error) => ({ ok: false, error: String(error), at: performance.now() - started }),
  );
const report = (value) => invoke("save_text_file", { path: "report.json", content: JSON.stringify(value) });

(async () => {
  const plan = JSON.parse(text(await invoke("read_figure", { path: "plan.json" })));
  const out = {};
  if (plan.fifo) {
    const content = "x".repeat(plan.fifo.bytes);
    const started = performance.now();
    const saves = Array.from({ length: plan.fifo.calls }, () =>
      settle(invoke("save_text_file", { path: "fifo", content }), started),
    );
    // Long enough for every save to have reached the shell.
    await new Promise((resolve) => setTimeout(resolve, 500));
    out.asset = await settle(
      fetch("/asset.txt").then((r) => r.text()),
      started,
    );
    out.saves = await Promise.all(saves);
  }
  if (plan.big) {
    out.size = await settle(invoke("file_size", { path: "big.bin" }), performance.now());
    out.read = await settle(invoke("read_figure", { path: "big.bin" }), performance.now());
  }
  await report(out);
})().catch((e) => report({ error: String(e) }));
