// A stand-in for the desktop shell: the shell's own page script (the text it
// embeds), run against a scope of this test so that each test starts with
// fresh handlers, and the command channel (fetch to ipc://localhost/<name>,
// its binary form of save_figure read back into arguments), with answers
// chosen per call and a record of every call made.
import { vi } from "vitest";
import pageScript from "../../../src/shell/page-script.js?raw";

// The arguments that the binary form of a path and bytes carries.
function pathAndBytesArgs(body) {
  const head = new DataView(body.buffer, body.byteOffset);
  const length = head.getUint32(0, true);
  const path = new TextDecoder().decode(body.subarray(8, 8 + length));
  return { path, bytes: Array.from(body.subarray(8 + length)) };
}

export function installFakeShell(answers = {}) {
  const calls = [];
  const scope = {};
  new Function("window", pageScript)(scope);
  window.__vltShell = scope.__vltShell;
  globalThis.fetch = vi.fn(async (url, init) => {
    const name = decodeURIComponent(String(url).replace("ipc://localhost/", ""));
    const args = init.body instanceof Uint8Array ? pathAndBytesArgs(init.body) : JSON.parse(init.body);
    calls.push({ name, args });
    const answer = answers[name];
    const result = typeof answer === "function" ? await answer(args) : answer ?? null;
    const failed = result instanceof Error;
    return {
      ok: !failed,
      json: async () => result,
      text: async () => (failed ? result.message : JSON.stringify(result)),
    };
  });
  return {
    calls,
    names: () => calls.map((c) => c.name),
    // What the shell does when it sends an event into the page.
    send: (name, payload) => window.__vltShell.dispatch(name, JSON.stringify(payload)),
  };
}

export function removeFakeShell() {
  delete window.__vltShell;
  delete globalThis.fetch;
}

// Lets pending promise callbacks run.
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
