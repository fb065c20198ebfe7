// The calls that both windows make through the real channel, each answered
// with {ok, value} or {ok: false, error} exactly as the bridge will see them.
import { invoke } from "/shell/core.js";

export const calls = [
  ["get_platform", {}],
  ["get_platform", { unused: [1, 2, 3] }],
  ["shell_log", { message: "une ligne" }],
  ["shell_log", { message: 5 }],
  ["read_figure", {}],
  ["Read_figure", { path: "x.vtj" }],
  ["read_figure ", { path: "x.vtj" }],
  ["", {}],
  ["file_size", { path: {} }],
  ["save_figure", {}],
  ["save_figure", { path: "bad.vtj", bytes: [1, 2, 256] }],
  ["save_figure", { path: "bad.vtj", bytes: [1, -1] }],
  ["save_figure", { path: "bad.vtj", bytes: [1, 1.5] }],
  ["save_figure", { path: "bad.vtj", bytes: "AQI=" }],
  ["save_text_file", { path: "PREFIX-t.txt", content: "é" }],
  ["read_figure", { path: "PREFIX-t.txt" }],
  ["file_size", { path: "PREFIX-t.txt" }],
  ["save_figure", { path: "PREFIX-f.vtj", bytes: [0, 1, 127, 128, 255] }],
  ["read_figure", { path: "PREFIX-f.vtj" }],
  ["save_binary_base64", { path: "PREFIX-b.bin", dataBase64: "QQ==" }],
  ["read_figure", { path: "PREFIX-b.bin" }],
  ["save_binary_base64", { path: "PREFIX-b.bin", dataBase64: "QQ" }],
  ["read_figure", { path: "PREFIX-b.bin" }],
  ["read_figure", { path: "missing.vtj" }],
  ["read_figure", { path: "." }],
  ["read_figure", { path: "content://provider/document/primary%3Aa.vtj" }],
  ["file_name", { path: "/home/u/figures/carré.vtj" }],
  ["file_name", { path: "file:///home/u/my%20figures/a%20b.vtj" }],
  ["file_name", { path: "content://provider/document/primary%3Afigs%2Fa.vtj" }],
  ["file_name", { path: "" }],
  ["get_pending_files", {}],
];

// The same call in the channel's JSON form alone: a JSON body, a JSON answer.
async function invokeAsJson(name, args) {
  const response = await fetch("ipc://localhost/" + encodeURIComponent(name), {
    method: "POST",
    body: JSON.stringify(args),
    headers: { "Content-Type": "text/plain;charset=UTF-8" },
  });
  if (!response.ok) throw await response.text();
  return response.json();
}

const answer = async (call) => {
  try {
    return { ok: true, value: await call() };
  } catch (error) {
    return { ok: false, error, kind: typeof error };
  }
};

// Each call as the script API makes it; read_figure and save_figure also in
// the JSON form ("asJson"; a save to the same path with "-json" added), so
// that the binary forms can be compared with it.
export async function runCalls(prefix) {
  const results = [];
  for (const [name, args] of calls) {
    const concrete = JSON.parse(JSON.stringify(args).replaceAll("PREFIX", prefix));
    const result = { name, ...(await answer(() => invoke(name, concrete))) };
    if (name === "read_figure") result.asJson = await answer(() => invokeAsJson(name, concrete));
    if (name === "save_figure") {
      const other = typeof concrete.path === "string" ? { ...concrete, path: concrete.path + "-json" } : concrete;
      result.asJson = await answer(() => invokeAsJson(name, other));
    }
    results.push(result);
  }
  return results;
}

export const report = (name, data) =>
  invoke("save_text_file", { path: name + ".json", content: JSON.stringify(data) });
