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

export async function runCalls(prefix) {
  const results = [];
  for (const [name, args] of calls) {
    const concrete = JSON.parse(JSON.stringify(args).replaceAll("PREFIX", prefix));
    try {
      results.push({ name, ok: true, value: await invoke(name, concrete) });
    } catch (error) {
      results.push({ name, ok: false, error, kind: typeof error });
    }
  }
  return results;
}

export const report = (name, data) =>
  invoke("save_text_file", { path: name + ".json", content: JSON.stringify(data) });
