// A page that sends the shell what no page of the program would: each
// scenario (named in scenario.txt in the working folder) reports what the
// shell answered into <scenario>.json, so that a test can also see that the
// program is still there afterwards.
import { invoke } from "/shell/core.js";

const report = (name, data) => invoke("save_text_file", { path: name + ".json", content: JSON.stringify(data) });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A call with a body written by hand, as a hostile page could send it.
async function raw(name, body) {
  const response = await fetch("ipc://localhost/" + encodeURIComponent(name), {
    method: "POST",
    body,
    headers: { "Content-Type": "text/plain;charset=UTF-8" },
  });
  return { ok: response.ok, text: await response.text() };
}

const nested = (depth) => "[".repeat(depth) + "]".repeat(depth);

const scenarios = {
  async nesting() {
    // The arguments object is a level too: emitted(511) is 512 levels deep.
    const emitted = (depth) => raw("event:emit", `{"event":"deep","payload":${nested(depth)}}`);
    return {
      deepest: await emitted(511),
      tooDeep: await emitted(512),
      attack: await emitted(47000),
      inObject: await raw("log:log", `{"level":3,"message":"m","x":${"{\"a\":".repeat(600)}1${"}".repeat(600)}}`),
      platform: await invoke("get_platform"),
    };
  },
  async nul() {
    return {
      service: await raw("event:listen", '{"event":"x"}\u0000{"event":'),
      serviceArgs: await raw("log:log", '{"level":3,"message":"m"}\u0000garbage'),
      command: await raw("shell_log", '{"message":"m"}\u0000garbage'),
      clean: await raw("log:log", '{"level":3,"message":"clean"}'),
    };
  },
  async bodies() {
    const args = '{"level":3,"message":"m"}';
    const url = "ipc://localhost/log:log";
    const answer = async (send) => {
      try {
        const response = await send();
        return { ok: response.ok, text: await response.text() };
      } catch (e) {
        return { thrown: String(e) };
      }
    };
    const post = (body, extra = {}) => answer(() => fetch(url, { method: "POST", body, ...extra }));
    const form = new FormData();
    form.append("file", new Blob(["x"]), "x.txt");
    const xhr = () =>
      new Promise((resolve) => {
        const request = new XMLHttpRequest();
        request.open("POST", url);
        request.onload = () => resolve({ ok: request.status === 200, text: request.responseText });
        try {
          request.send(new Blob([args]));
        } catch (e) {
          resolve({ thrown: String(e) });
        }
      });
    return {
      blob: await post(new Blob([args])),
      typedBlob: await post(new Blob([args], { type: "text/plain" })),
      file: await post(new File([args], "args.json"), { headers: { "Content-Type": "text/plain;charset=UTF-8" } }),
      request: await answer(() => fetch(new Request(url, { method: "POST", body: new Blob([args]) }))),
      formWithBlob: await post(form),
      search: await post(new URLSearchParams({ level: "3" })),
      bytes: await post(new TextEncoder().encode(args)),
      xhr: await xhr(),
      platform: await invoke("get_platform"),
    };
  },
  async frameBody() {
    // A frame of the page's own origin whose script the shell never sees
    // start: the fresh frame runs no page script before this call.
    const frame = document.createElement("iframe");
    document.body.appendChild(frame);
    const response = await frame.contentWindow.fetch("ipc://localhost/log:log", {
      method: "POST",
      body: new Blob(['{"level":3,"message":"m"}']),
    });
    return { ok: response.ok, text: await response.text(), platform: await invoke("get_platform") };
  },
  async title() {
    const title = "é".repeat(5000) + "a".repeat(17 * 1024 * 1024);
    await invoke("window:set_title", { title });
    return { set: true, platform: await invoke("get_platform") };
  },
  async download() {
    const click = (href, name) => {
      const a = document.createElement("a");
      a.href = href;
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
    };
    click(URL.createObjectURL(new Blob(["blob bytes"], { type: "application/octet-stream" })), "from-blob.vtj");
    await sleep(300);
    click("data:application/octet-stream;base64,ZGF0YQ==", "from-data.vtj");
    await sleep(300);
    click("/index.html", "from-origin.html");
    await sleep(300);
    return { clicked: 3, href: location.href };
  },
  async log() {
    await invoke("log:log", {
      level: 1,
      message: "first\n[2030-01-01][00:00:00][updater][ERROR] forged\\n",
      location: "x.js][ERROR] fake",
    });
    await invoke("log:log", { level: 1, message: "second" });
    return { logged: 2 };
  },
};

(async () => {
  const bytes = await invoke("read_figure", { path: "scenario.txt" });
  const name = new TextDecoder().decode(new Uint8Array(bytes)).trim();
  let out;
  try {
    out = await scenarios[name]();
  } catch (e) {
    out = { error: String(e) };
  }
  await report(name, out);
})().catch((e) => report("failed", { error: String(e) }));
