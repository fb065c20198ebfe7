// Times read_figure of big.bin through the real channel against JSON.parse of
// the same answer text alone, which the page could not avoid anyway.
import { invoke } from "/shell/core.js";

const rounds = 3;
(async () => {
  const trips = [];
  const parses = [];
  let length = 0;
  for (let i = 0; i < rounds; i++) {
    let t = performance.now();
    const bytes = await invoke("read_figure", { path: "big.bin" });
    trips.push(performance.now() - t);
    length = bytes.length;
    const text = JSON.stringify(bytes);
    t = performance.now();
    JSON.parse(text);
    parses.push(performance.now() - t);
  }
  const best = (a) => Math.min(...a);
  await invoke("save_text_file", {
    path: "bench.json",
    content: JSON.stringify({ length, trip: best(trips), parse: best(parses) }),
  });
})().catch((e) => invoke("save_text_file", { path: "bench.json", content: JSON.stringify({ error: String(e) }) }));
