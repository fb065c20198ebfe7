import { invoke } from "/shell/core.js";
import { report, runCalls } from "/calls.js";

(async () => {
  const calls = await runCalls("second");
  let service;
  try {
    service = { ok: true, value: await invoke("window:set_title", { title: "changed" }) };
  } catch (error) {
    service = { ok: false, error };
  }
  await report("second", { calls, service });
})().catch((e) => report("second", { error: String(e) }));
