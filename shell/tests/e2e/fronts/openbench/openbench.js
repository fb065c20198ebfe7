// The reference of the opening benchmark: the real editor, and for each batch of
// opened files the last one read with read_figure and handed straight to
// resetFromByteArray, the title set as the bridge sets it; no bridge around it.
import { invoke, listen } from "/shell/core.js";
import { vltLoad } from "/build/vltLoad.js";

const report = (name, data) => invoke("save_text_file", { path: name + ".json", content: JSON.stringify(data) });

const options = {
  language: "en",
  local: "./",
  desktopShell: true,
  figData: { type: "orthonormal", unity: "deg", datarep: { quadhor: true, quadver: true, grid: false, withvect: false, grad: "simple" } },
};

vltLoad("main", { width: innerWidth, height: innerHeight }, options, async (error, app) => {
  if (error) return report("ready", { error: String(error?.message ?? error) });
  let round = 0;
  await listen("open-files", async ({ payload }) => {
    const path = payload[payload.length - 1];
    const t0 = performance.now();
    const bytes = await invoke("read_figure", { path });
    const read = performance.now() - t0;
    app.resetFromByteArray(bytes, () => {
      const reset = performance.now() - t0 - read;
      invoke("window:set_title", { title: "Veltrisca - " + path.split("/").pop() })
        .then(() => report("round" + ++round, { read, reset }));
    });
  });
  // The shell sends batches as events once the page has taken what was pending.
  await invoke("get_pending_files");
  await report("ready", { ok: true });
});
