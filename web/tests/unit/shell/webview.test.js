// @vitest-environment jsdom
import { afterEach, describe, expect, test } from "vitest";
import { dragDropEvent, getCurrentWebview } from "../../../src/shell/webview.js";
import { installFakeShell, removeFakeShell } from "./fake-shell.js";

afterEach(removeFakeShell);

describe("dragDropEvent", () => {
  const rows = [
    {
      name: "enter carries paths and position",
      event: "vlt://drag-enter",
      payload: { paths: ["/a/b.vtj"], position: { x: 10, y: 20.5 } },
      want: { type: "enter", paths: ["/a/b.vtj"], position: { x: 10, y: 20.5 } },
    },
    {
      name: "over",
      event: "vlt://drag-over",
      payload: { paths: ["/a/b.vtj"], position: { x: 1, y: 2 } },
      want: { type: "over", paths: ["/a/b.vtj"], position: { x: 1, y: 2 } },
    },
    {
      name: "drop keeps every path in order",
      event: "vlt://drag-drop",
      payload: { paths: ["/n/notes.txt", "/n/photo.PNG", "/n/a.vtj"], position: { x: 300, y: 150 } },
      want: { type: "drop", paths: ["/n/notes.txt", "/n/photo.PNG", "/n/a.vtj"], position: { x: 300, y: 150 } },
    },
    {
      name: "leave has no paths and no position",
      event: "vlt://drag-leave",
      payload: null,
      want: { type: "leave", paths: [], position: null },
    },
    {
      name: "a payload without a list of paths gives none",
      event: "vlt://drag-drop",
      payload: { paths: "/a.vtj", position: { x: 0, y: 0 } },
      want: { type: "drop", paths: [], position: { x: 0, y: 0 } },
    },
  ];
  test.each(rows)("$name", ({ event, payload, want }) => {
    expect(dragDropEvent(event, payload)).toEqual(want);
  });
});

describe("onDragDropEvent", () => {
  test("listens to the four events and hands each on mapped", async () => {
    const shell = installFakeShell();
    const seen = [];
    const stop = await getCurrentWebview().onDragDropEvent((e) => seen.push(e.payload));
    expect(shell.calls.map((c) => c.args.event)).toEqual([
      "vlt://drag-enter",
      "vlt://drag-over",
      "vlt://drag-drop",
      "vlt://drag-leave",
    ]);
    shell.send("vlt://drag-drop", { paths: ["/x.vtj"], position: { x: 5, y: 6 } });
    shell.send("vlt://drag-leave", null);
    expect(seen).toEqual([
      { type: "drop", paths: ["/x.vtj"], position: { x: 5, y: 6 } },
      { type: "leave", paths: [], position: null },
    ]);
    await stop();
    shell.send("vlt://drag-drop", { paths: ["/y.vtj"], position: { x: 0, y: 0 } });
    expect(seen).toHaveLength(2);
    expect(shell.names().filter((n) => n === "event:unlisten")).toHaveLength(4);
  });

  test("a refused subscription undoes the ones already made and rejects", async () => {
    let n = 0;
    const shell = installFakeShell({
      "event:listen": () => (++n === 3 ? new Error("refused") : null),
    });
    await expect(getCurrentWebview().onDragDropEvent(() => {})).rejects.toBe("refused");
    expect(shell.names().filter((name) => name === "event:unlisten")).toHaveLength(2);
  });
});
