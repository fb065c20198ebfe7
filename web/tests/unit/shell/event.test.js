// @vitest-environment jsdom
import { afterEach, expect, test } from "vitest";
import { once } from "../../../src/shell/event.js";
import { CREATED, ERROR, WebviewWindow } from "../../../src/shell/webviewWindow.js";
import { installFakeShell, removeFakeShell, settle } from "./fake-shell.js";

afterEach(removeFakeShell);

test("once hands on the first event only, then stops listening", async () => {
  const shell = installFakeShell();
  const seen = [];
  await once("open-files", (e) => seen.push(e.payload));
  shell.send("open-files", ["/a.vtj"]);
  shell.send("open-files", ["/b.vtj"]);
  await settle();
  expect(seen).toEqual([["/a.vtj"]]);
  expect(shell.names()).toEqual(["event:listen", "event:unlisten"]);
});

test("a web-view window tells once() of its creation or of the shell's refusal", async () => {
  const rows = [
    { name: "created", answer: null, event: CREATED, payload: null },
    { name: "refused", answer: new Error("a window labelled `help` already exists"), event: ERROR,
      payload: "a window labelled `help` already exists" },
  ];
  for (const row of rows) {
    const shell = installFakeShell({ "webview:create_webview_window": row.answer });
    const w = new WebviewWindow("help", { url: "/aide/fr/index.html", title: "Aide" });
    const seen = [];
    await w.once(CREATED, (e) => seen.push(e));
    await w.once(ERROR, (e) => seen.push(e));
    await settle();
    // Asked for after the outcome: still told.
    await w.once(row.event, (e) => seen.push(e));
    await settle();
    expect(seen, row.name).toEqual([{ event: row.event, payload: row.payload }, { event: row.event, payload: row.payload }]);
    expect(shell.calls[0], row.name).toEqual({
      name: "webview:create_webview_window",
      args: { label: "help", url: "/aide/fr/index.html", title: "Aide" },
    });
  }
});
