// Large saves through the real channel, which go in parts, against the same
// saves in the JSON form; then transfers that a page abandons, made part by
// part by hand, the last one across a reload of the page.
import { invoke } from "/shell/core.js";

const TYPE = "application/x-veltrisca-path-and-bytes";
const MALFORMED = "invalid args for command `save_figure`: malformed binary form";

const pattern = (n, seed) => Array.from({ length: n }, (_, i) => (i * 31 + seed + (i >> 8)) % 256);

function bodyOf(path, bytes) {
  const name = new TextEncoder().encode(path);
  const body = new Uint8Array(8 + name.length + bytes.length);
  const head = new DataView(body.buffer);
  head.setUint32(0, name.length, true);
  head.setUint32(4, bytes.length, true);
  body.set(name, 8);
  body.set(bytes, 8 + name.length);
  return body;
}

const answer = async (call) => {
  try {
    return { ok: true, value: await call() };
  } catch (error) {
    return { ok: false, error, kind: typeof error };
  }
};

async function invokeAsJson(name, args) {
  const response = await fetch("ipc://localhost/" + encodeURIComponent(name), {
    method: "POST",
    body: JSON.stringify(args),
    headers: { "Content-Type": "text/plain;charset=UTF-8" },
  });
  if (!response.ok) throw await response.text();
  return response.json();
}

// One part by hand: its status and its answer's text.
async function part(transfer, at, bytes) {
  const response = await fetch("ipc://localhost/save_figure", {
    method: "POST",
    body: bytes,
    headers: { "Content-Type": `${TYPE}; transfer=${transfer}` + (at === null ? "" : `; at=${at}`) },
  });
  return { status: response.status, text: await response.text() };
}

const report = (name, data) => invoke("save_text_file", { path: name + ".json", content: JSON.stringify(data) });

// Saves made by the script API (several parts each) and in the JSON form to
// the same path with "-json" added.
const LARGE = [
  { path: "large-1.vtj", length: 600 << 10 },
  { path: "large-2.vtj", length: (3 << 20) + 5 },
  { path: "large-3.vtj", length: 9 << 20 },
  { path: "missing/large.vtj", length: 1 << 20 },
  { path: ".", length: 1 << 20 },
];

async function largeSaves() {
  const rows = [];
  for (const [i, { path, length }] of LARGE.entries()) {
    const bytes = pattern(length, i);
    const binary = await answer(() => invoke("save_figure", { path, bytes }));
    // A save that fails is made to the same path both ways.
    const other = path.endsWith("/large.vtj") || path === "." ? path : path + "-json";
    const json = await answer(() => invokeAsJson("save_figure", { path: other, bytes }));
    rows.push({ path, binary, json });
  }
  return rows;
}

// Each case: the parts sent, and what each was answered; nothing is written.
async function abandoned() {
  const body = bodyOf("abandoned.vtj", new Uint8Array(pattern(3000, 9)));
  const other = bodyOf("other.vtj", new Uint8Array(pattern(3000, 10)));
  const cases = {
    "a gap": [
      [1, null, body.subarray(0, 1000)],
      [1, 1001, body.subarray(1001)],
      [1, 1000, body.subarray(1000)],
    ],
    "out of order": [
      [2, null, body.subarray(0, 1000)],
      [2, 2000, body.subarray(2000)],
      [2, 1000, body.subarray(1000, 2000)],
    ],
    "another transfer's part": [
      [3, null, body.subarray(0, 1000)],
      [4, 1000, body.subarray(1000)],
    ],
    "a part too long": [
      [5, null, body.subarray(0, 1000)],
      [5, 1000, new Uint8Array([...body.subarray(1000), 0])],
    ],
    "a first part longer than its body": [[6, null, new Uint8Array([...body, 0])]],
    "a first part shorter than its head": [[7, null, body.subarray(0, 5)]],
    // The second transfer ends the first, which writes nothing.
    "a second transfer at once": [
      [8, null, body.subarray(0, 1000)],
      [9, null, other.subarray(0, 1000)],
      [8, 1000, body.subarray(1000)],
      [9, 1000, other.subarray(1000)],
    ],
  };
  const result = {};
  for (const [name, parts] of Object.entries(cases)) {
    result[name] = [];
    for (const [transfer, at, bytes] of parts) result[name].push(await part(transfer, at, bytes));
  }
  // A transfer left without its last part does not keep the next save from
  // being made whole.
  await part(11, null, body.subarray(0, 1000));
  const bytes = pattern(1 << 20, 12);
  result.after = await answer(() => invoke("save_figure", { path: "after.vtj", bytes }));
  result.afterJson = await answer(() => invokeAsJson("save_figure", { path: "after.vtj-json", bytes }));
  return result;
}

(async () => {
  if (location.search === "?reloaded") {
    // The transfer begun before the page was loaded anew went with the old page.
    const body = bodyOf("reloaded.vtj", new Uint8Array(pattern(3000, 13)));
    await report("reloaded", { last: await part(20, 1000, body.subarray(1000)) });
    return;
  }
  const large = await largeSaves();
  const dropped = await abandoned();
  const body = bodyOf("reloaded.vtj", new Uint8Array(pattern(3000, 13)));
  const first = await part(20, null, body.subarray(0, 1000));
  await report("transfers", { large, abandoned: dropped, beforeReload: first, malformed: MALFORMED });
  location.replace("/index.html?reloaded");
})().catch((e) => report("transfers", { error: String(e) }));
