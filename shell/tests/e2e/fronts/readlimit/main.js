// Reads probe.bin once through the real channel, as the page's own code
// would, and says whether the answer arrived whole, how long it took, or
// what failed.
import { invoke } from "/shell/core.js";

(async () => {
  const t = performance.now();
  let report;
  try {
    const bytes = await invoke("read_figure", { path: "probe.bin" });
    report = { ok: true, length: bytes.length, last: bytes[bytes.length - 1], ms: performance.now() - t };
  } catch (e) {
    report = { ok: false, error: String(e), ms: performance.now() - t };
  }
  await invoke("save_text_file", { path: "probe.json", content: JSON.stringify(report) });
})();
