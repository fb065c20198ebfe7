// @vitest-environment jsdom
import { afterEach, describe, expect, test } from "vitest";
import { getCurrentWindow, Window } from "../../../src/shell/window.js";
import { installFakeShell, removeFakeShell, settle } from "./fake-shell.js";

afterEach(removeFakeShell);

describe("onCloseRequested", () => {
  // Each row: a handler, and whether the window must be destroyed after it.
  const rows = [
    { name: "returns without preventDefault: closes", handler: () => {}, destroyed: true },
    { name: "preventDefault: stays open", handler: (e) => e.preventDefault(), destroyed: false },
    {
      name: "async handler that prevents after a wait: stays open",
      handler: async (e) => {
        await settle();
        e.preventDefault();
      },
      destroyed: false,
    },
    {
      name: "async handler that resolves without preventing: closes after it settles",
      handler: async () => {
        await settle();
      },
      destroyed: true,
    },
    {
      name: "handler that throws before preventing: closes",
      handler: () => {
        throw new Error("boom");
      },
      destroyed: true,
    },
    {
      name: "handler that prevents then rejects: stays open",
      handler: async (e) => {
        e.preventDefault();
        throw new Error("boom");
      },
      destroyed: false,
    },
  ];
  test.each(rows)("$name", async ({ handler, destroyed }) => {
    const shell = installFakeShell();
    const error = console.error;
    console.error = () => {};
    try {
      await getCurrentWindow().onCloseRequested(handler);
      expect(shell.calls).toEqual([{ name: "event:listen", args: { event: "vlt://close-requested" } }]);
      shell.send("vlt://close-requested", null);
      for (let i = 0; i < 5; i++) await settle();
      expect(shell.names().includes("window:destroy")).toBe(destroyed);
    } finally {
      console.error = error;
    }
  });

  test("the destroy waits for the handler's promise", async () => {
    const shell = installFakeShell();
    let finish;
    await getCurrentWindow().onCloseRequested(() => new Promise((resolve) => (finish = resolve)));
    shell.send("vlt://close-requested", null);
    await settle();
    expect(shell.names()).not.toContain("window:destroy");
    finish();
    await settle();
    await settle();
    expect(shell.names()).toContain("window:destroy");
  });

  test("a refused subscription rejects and leaves no handler behind", async () => {
    installFakeShell({ "event:listen": new Error("`event:listen` not allowed for window `help`") });
    await expect(getCurrentWindow().onCloseRequested(() => {})).rejects.toBe(
      "`event:listen` not allowed for window `help`",
    );
    expect(window.__vltShell.handlers.get("vlt://close-requested").size).toBe(0);
  });
});

describe("window operations", () => {
  test("the current window's calls name no label (the shell takes the caller's); another window's do", async () => {
    const shell = installFakeShell({ "window:list": ["main", "help"] });
    await getCurrentWindow().setTitle("Veltrisca - a.vtj");
    const help = await Window.getByLabel("help");
    await help.show();
    await help.setFocus();
    expect(await Window.getByLabel("nothing")).toBeNull();
    expect(shell.calls).toEqual([
      { name: "window:set_title", args: { title: "Veltrisca - a.vtj" } },
      { name: "window:list", args: {} },
      { name: "window:show", args: { label: "help" } },
      { name: "window:set_focus", args: { label: "help" } },
      { name: "window:list", args: {} },
    ]);
  });

  test("the current window's label is the one the shell told the page", () => {
    window.__vltWindowLabel = "help";
    try {
      expect(getCurrentWindow().label).toBe("help");
    } finally {
      delete window.__vltWindowLabel;
    }
  });
});
