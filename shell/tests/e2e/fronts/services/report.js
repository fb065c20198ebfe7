// Reports and calls as the test reads them: each call answered with
// {ok, value} or {ok: false, error, kind}; reports are JSON files that the
// shell's own save_text_file writes into the working folder.
import { invoke } from "/shell/core.js";

export const report = (name, data) => invoke("save_text_file", { path: name + ".json", content: JSON.stringify(data) });

export async function attempt(promise) {
  try {
    return { ok: true, value: (await promise) ?? null };
  } catch (error) {
    return { ok: false, error, kind: typeof error };
  }
}

export const call = (name, args) => attempt(invoke(name, args));

// The test's wish for this run, from scenario.json in the working folder.
export async function scenario() {
  const bytes = await invoke("read_figure", { path: "scenario.json" });
  return JSON.parse(new TextDecoder().decode(new Uint8Array(bytes)));
}

// Waits until the test writes <name>.json (any content) into the folder.
export async function signal(name) {
  for (;;) {
    const size = await attempt(invoke("file_size", { path: name + ".json" }));
    if (size.ok) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
