// A page that takes the close request and then stops answering anything.
import { invoke, listen } from "/shell/core.js";

(async () => {
  await listen("vlt://close-requested", () => {
    for (;;) {
      // stuck
    }
  });
  await invoke("save_text_file", { path: "listening.json", content: "true" });
})();
