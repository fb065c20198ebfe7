// Listens to "open-files" first, then pulls what is pending, as the bridge
// does, and keeps the whole story in received.json. With hold.txt in the
// working folder it waits for go.txt before the pull, so that a test can
// hand launches over while the page is not yet listening.
import { invoke, listen } from "/shell/core.js";

const received = [];
let writing = Promise.resolve();
const save = () => {
  const content = JSON.stringify(received);
  writing = writing.then(() => invoke("save_text_file", { path: "received.json", content }));
};
const exists = (path) => invoke("file_size", { path }).then(() => true, () => false);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

(async () => {
  await listen("open-files", (e) => {
    received.push({ via: "event", batch: e.payload });
    save();
  });
  if (await exists("hold.txt")) while (!(await exists("go.txt"))) await sleep(50);
  received.push({ via: "pull", batch: await invoke("get_pending_files") });
  received.push({ via: "pull-again", batch: await invoke("get_pending_files") });
  save();
})().catch((e) => {
  received.push({ via: "error", batch: [String(e)] });
  save();
});
