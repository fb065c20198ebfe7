// @vitest-environment jsdom
import { afterEach, describe, expect, test } from "vitest";
import { callerLocation, info } from "../../../src/shell/log.js";
import { installFakeShell, removeFakeShell } from "./fake-shell.js";

afterEach(removeFakeShell);

describe("callerLocation", () => {
  const self = "vlt://localhost/shell/log.js";
  const rows = [
    {
      name: "WebKit frames: the one below the level function",
      stack: [
        `error@${self}:46:40`,
        "journalise@vlt://localhost/assets/desktop.js:120:7",
        "@vlt://localhost/assets/desktop.js:300:3",
      ].join("\n"),
      want: "/assets/desktop.js:120",
    },
    {
      name: "V8 frames",
      stack: ["Error", `    at error (${self}:46:40)`, "    at main (vlt://localhost/main.js:7:3)"].join("\n"),
      want: "/main.js:7",
    },
    { name: "no stack", stack: undefined, want: undefined },
    { name: "only the level function's frame", stack: `error@${self}:2:1`, want: undefined },
    { name: "a frame that is not a URL", stack: "error@log.js:2:1\nmain@main.js:3:1", want: "main.js:3" },
  ];
  test.each(rows)("$name", ({ stack, want }) => {
    expect(callerLocation(stack)).toBe(want);
  });
});

test("a record names the caller's file and line", async () => {
  const shell = installFakeShell();
  await info("une ligne");
  const { name, args } = shell.calls[0];
  expect(name).toBe("log:log");
  expect(args.level).toBe(3);
  expect(args.message).toBe("une ligne");
  expect(args.location).toMatch(/log\.test\.js:\d+$/);
});
