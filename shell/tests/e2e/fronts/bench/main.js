// The steps of shell/bench/roundtrip.py, one at a time: the bench writes
// plan.json, then step-<i>.go when it is ready to watch the shell's memory;
// the page runs the step and writes step-<i>.json.
//  read: read_figure of big-<MiB>.bin, against JSON.parse of the same answer
//        as JSON text (which the page would otherwise have to parse);
//  save: save_figure of the bytes that the last read of that size gave, against JSON.stringify of the arguments
//        plus the parse of that text.
import { invoke } from "/shell/core.js";

const decoder = new TextDecoder();
const text = async (path) => decoder.decode(new Uint8Array(await invoke("read_figure", { path })));
const exists = (path) => invoke("file_size", { path }).then(() => true, () => false);
const report = (name, data) => invoke("save_text_file", { path: name + ".json", content: JSON.stringify(data) });
const best = (a) => Math.min(...a);

async function waitFor(path) {
  while (!(await exists(path))) await new Promise((r) => setTimeout(r, 20));
}

async function time(fn) {
  const t = performance.now();
  await fn();
  return performance.now() - t;
}

const kept = new Map();

const conversions = {
  "loop into new Array(n)": (u) => {
    const a = new Array(u.length);
    for (let i = 0; i < u.length; i++) a[i] = u[i];
    return a;
  },
  "push": (u) => {
    const a = [];
    for (let i = 0; i < u.length; i++) a.push(u[i]);
    return a;
  },
  "Array.from": (u) => Array.from(u),
  "Array.prototype.slice.call": (u) => Array.prototype.slice.call(u),
  "spread": (u) => [...u],
};

async function step(plan) {
  const path = `big-${plan.mib}.bin`;
  if (plan.op === "convert") {
    const u = new Uint8Array(kept.get(plan.mib));
    const times = {};
    for (const [name, convert] of Object.entries(conversions)) {
      const runs = [];
      for (let i = 0; i < plan.reps; i++) runs.push(await time(() => convert(u)));
      times[name] = best(runs);
    }
    return { length: u.length, times };
  }
  if (plan.op === "read") {
    const trips = [];
    const parses = [];
    let bytes;
    for (let i = 0; i < plan.reps; i++) trips.push(await time(async () => (bytes = await invoke("read_figure", { path }))));
    kept.set(plan.mib, bytes);
    const answer = JSON.stringify(bytes);
    for (let i = 0; i < plan.reps; i++) parses.push(await time(() => JSON.parse(answer)));
    return { length: bytes.length, trip: best(trips), base: best(parses) };
  }
  const bytes = kept.get(plan.mib);
  const out = `out-${plan.mib}.bin`;
  const trips = [];
  const bases = [];
  for (let i = 0; i < plan.reps; i++) trips.push(await time(() => invoke("save_figure", { path: out, bytes })));
  for (let i = 0; i < plan.reps; i++) bases.push(await time(() => JSON.parse(JSON.stringify({ path: out, bytes }))));
  return { length: bytes.length, trip: best(trips), base: best(bases) };
}

(async () => {
  const plan = JSON.parse(await text("plan.json"));
  for (let i = 0; i < plan.length; i++) {
    await waitFor(`step-${i}.go`);
    try {
      await report(`step-${i}`, await step(plan[i]));
    } catch (e) {
      await report(`step-${i}`, { error: String(e) });
    }
  }
})().catch((e) => report("step-0", { error: String(e) }));
