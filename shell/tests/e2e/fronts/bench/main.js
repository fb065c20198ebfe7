// Times read_figure of big.bin through the real channel against JSON.parse of
// the same answer text alone, which the page could not avoid anyway.
import { invoke } from "/shell/core.js";

const rounds = 3;
(async () => {
  const trips = [];
  const parses = [];
  const parts = [];
  let length = 0;
  for (let i = 0; i < rounds; i++) {
    let t = performance.now();
    const bytes = await invoke("read_figure", { path: "big.bin" });
    trips.push(performance.now() - t);
    length = bytes.length;
    // Where the time goes: the answer's arrival, its text, its parse.
    let p = performance.now();
    const response = await fetch("ipc://localhost/read_figure", { method: "POST", body: '{"path":"big.bin"}' });
    const head = performance.now() - p;
    p = performance.now();
    const answer = await response.text();
    const body = performance.now() - p;
    parts.push({ head, body });
    const text = answer;
    t = performance.now();
    JSON.parse(text);
    parses.push(performance.now() - t);
  }
  const best = (a) => Math.min(...a);
  await invoke("save_text_file", {
    path: "bench.json",
    content: JSON.stringify({ length, trip: best(trips), parse: best(parses), parts }),
  });
})().catch((e) => invoke("save_text_file", { path: "bench.json", content: JSON.stringify({ error: String(e) }) }));
