// @vitest-environment jsdom
// The binary forms of byte arrays: taken only where JSON would carry the same
// value, and read back into the same arrays.
import { afterEach, describe, expect, test } from "vitest";
import { bytesToArray, invoke, pathAndBytes } from "../../../src/shell/core.js";
import { installFakeShell, removeFakeShell } from "./fake-shell.js";

afterEach(removeFakeShell);

const decode = (body) => {
  const head = new DataView(body.buffer);
  const length = head.getUint32(0, true);
  expect(head.getUint32(4, true)).toBe(body.length - 8 - length);
  return { path: new TextDecoder().decode(body.subarray(8, 8 + length)), bytes: [...body.subarray(8 + length)] };
};

describe("pathAndBytes", () => {
  const withJson = (object, toJSON) => Object.assign(object, { toJSON });
  const holed = [1, 0, 2];
  delete holed[1];
  const getterPath = Object.defineProperty({ bytes: [1] }, "path", { get: () => "a.vtj", enumerable: true });
  const json = [
    { name: "a byte over 255", args: { path: "a", bytes: [1, 256] } },
    { name: "a negative element", args: { path: "a", bytes: [-1] } },
    { name: "a fraction", args: { path: "a", bytes: [1.5] } },
    { name: "a text element", args: { path: "a", bytes: ["1"] } },
    { name: "null, true and NaN", args: { path: "a", bytes: [null, true, NaN] } },
    { name: "a hole, which JSON writes as null", args: { path: "a", bytes: holed } },
    { name: "a member beside path and bytes", args: { path: "a", bytes: [1], more: 1 } },
    { name: "no path", args: { bytes: [1] } },
    { name: "a path that is no text", args: { path: 5, bytes: [1] } },
    { name: "a path with a lone surrogate", args: { path: "a\uD800", bytes: [1] } },
    { name: "a typed array, which JSON writes as a map", args: { path: "a", bytes: new Uint8Array([1]) } },
    { name: "bytes with their own JSON form", args: { path: "a", bytes: withJson([1], () => [2]) } },
    { name: "arguments with their own JSON form", args: withJson({ path: "a", bytes: [1] }, () => ({})) },
    { name: "a path behind a getter", args: getterPath },
    { name: "no object", args: null },
  ];
  test.each(json)("JSON for $name", ({ args }) => {
    expect(pathAndBytes(args)).toBeNull();
  });

  const binary = [
    { name: "every byte value", args: { path: "/home/u/a.vtj", bytes: [...Array(256).keys()] } },
    { name: "no bytes", args: { path: "a.vtj", bytes: [] } },
    { name: "a path beyond ASCII", args: { path: "/home/u/carré ✓ 𝑥.vtj", bytes: [7] } },
    { name: "a NUL inside the path", args: { path: "nul\u0000.vtj", bytes: [7] } },
  ];
  test.each(binary)("binary for $name, read back the same", ({ args }) => {
    expect(decode(pathAndBytes(args))).toEqual(args);
  });

  test("minus zero is the byte 0, as JSON writes it", () => {
    expect(decode(pathAndBytes({ path: "a", bytes: [-0] })).bytes).toEqual([0]);
  });
});

test("bytes become a plain array of the same integers", () => {
  const array = bytesToArray(new Uint8Array([0, 1, 127, 128, 255]));
  expect(Array.isArray(array)).toBe(true);
  expect(JSON.stringify(array)).toBe("[0,1,127,128,255]");
  expect(bytesToArray(new Uint8Array(0))).toEqual([]);
});

test("read_figure asks for raw bytes and answers the same array", async () => {
  let sent;
  globalThis.fetch = async (url, init) => {
    sent = init.headers;
    return new Response(new Uint8Array([3, 0, 255]), { headers: { "Content-Type": "application/octet-stream" } });
  };
  expect(await invoke("read_figure", { path: "a.vtj" })).toEqual([3, 0, 255]);
  expect(sent.Accept).toBe("application/octet-stream");
});

test("a failed read rejects with the shell's text", async () => {
  globalThis.fetch = async () => new Response("No such file or directory (os error 2)", { status: 400 });
  await expect(invoke("read_figure", { path: "a.vtj" })).rejects.toBe("No such file or directory (os error 2)");
});

test("save_figure sends the binary form; other calls and other arguments JSON", async () => {
  const shell = installFakeShell();
  await invoke("save_figure", { path: "a.vtj", bytes: [1, 2] });
  await invoke("save_figure", { path: "a.vtj", bytes: [1, 256] });
  await invoke("save_text_file", { path: "a.txt", content: "x" });
  expect(shell.calls.map((c) => c.args)).toEqual([
    { path: "a.vtj", bytes: [1, 2] },
    { path: "a.vtj", bytes: [1, 256] },
    { path: "a.txt", content: "x" },
  ]);
  const types = globalThis.fetch.mock.calls.map(([, init]) => init.headers["Content-Type"]);
  expect(types).toEqual(["application/x-veltrisca-path-and-bytes", "text/plain;charset=UTF-8", "text/plain;charset=UTF-8"]);
});
