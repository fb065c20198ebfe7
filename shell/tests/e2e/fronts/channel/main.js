import { invoke, listen, emit } from "/shell/core.js";
import { report, runCalls } from "/calls.js";

(async () => {
  const main = await runCalls("main");
  // An event whose payload would break out of a naive script: it must
  // arrive as the same value.
  const payload = { text: 'quote " apostrophe \' back\\slash\nline </script><script>alert(1)</script> \u2028 é' };
  let arrived;
  const received = new Promise((resolve) => (arrived = resolve));
  await listen("e2e-event", (e) => arrived(e.payload));
  await emit("e2e-event", payload);
  const got = await received;
  let second = null;
  try {
    await invoke("webview:create_webview_window", { label: "second", url: "/second.html", title: "second" });
  } catch (error) {
    second = String(error);
  }
  await report("main", { calls: main, sent: payload, got, second });
})().catch((e) => report("main", { error: String(e) }));
