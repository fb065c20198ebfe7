// @vitest-environment jsdom
import { describe, expect, test } from "vitest";
import { callerLocation } from "../../../src/shell/log.js";

describe("callerLocation", () => {
  const self = "vlt://localhost/shell/log.js";
  const rows = [
    {
      name: "WebKit frames: the one below write and the level function",
      stack: [
        `write@${self}:40:19`,
        `error@${self}:46:40`,
        "journalise@vlt://localhost/assets/desktop.js:120:7",
        "@vlt://localhost/assets/desktop.js:300:3",
      ].join("\n"),
      want: "/assets/desktop.js:120",
    },
    {
      name: "V8 frames",
      stack: ["Error", `    at write (${self}:40:19)`, `    at error (${self}:46:40)`, "    at main (vlt://localhost/main.js:7:3)"].join("\n"),
      want: "/main.js:7",
    },
    { name: "no stack", stack: undefined, want: undefined },
    { name: "fewer frames than the module's own", stack: `write@${self}:1:1\nerror@${self}:2:1`, want: undefined },
    { name: "a frame that is not a URL", stack: "write@log.js:1:1\nerror@log.js:2:1\nmain@main.js:3:1", want: "main.js:3" },
  ];
  test.each(rows)("$name", ({ stack, want }) => {
    expect(callerLocation(stack)).toBe(want);
  });
});
