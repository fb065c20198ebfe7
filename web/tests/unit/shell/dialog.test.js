// @vitest-environment jsdom
import { afterEach, describe, expect, test } from "vitest";
import { ask, confirm, message } from "../../../src/shell/dialog.js";
import { installFakeShell, removeFakeShell } from "./fake-shell.js";

afterEach(removeFakeShell);

describe("questions", () => {
  // The shell answers the label of the button used, or the no label when
  // the dialog is closed.
  const rows = [
    { name: "ask: yes label", call: ask, options: { okLabel: "Oui", cancelLabel: "Non" }, answer: "Oui", want: true },
    { name: "ask: no label", call: ask, options: { okLabel: "Oui", cancelLabel: "Non" }, answer: "Non", want: false },
    { name: "ask: nothing", call: ask, options: {}, answer: null, want: false },
    { name: "ask: default Yes", call: ask, options: {}, answer: "Yes", want: true },
    { name: "confirm: default OK", call: confirm, options: "Titre", answer: "OK", want: true },
    { name: "confirm: Cancel", call: confirm, options: {}, answer: "Cancel", want: false },
  ];
  test.each(rows)("$name", async ({ call, options, answer, want }) => {
    const shell = installFakeShell({ "dialog:message": answer });
    expect(await call("Quitter ?", options)).toBe(want);
    const { args } = shell.calls[0];
    expect(args.message).toBe("Quitter ?");
    expect(Object.keys(args.buttons)).toEqual(["yes", "no"]);
  });

  test("message passes the buttons and answers the label used", async () => {
    const shell = installFakeShell({ "dialog:message": "Enregistrer sous" });
    const buttons = { yes: "Enregistrer", no: "Enregistrer sous", cancel: "Annuler" };
    const answer = await message("Que voulez-vous faire ?", { title: "Enregistrer", buttons });
    expect(answer).toBe("Enregistrer sous");
    expect(shell.calls[0]).toEqual({
      name: "dialog:message",
      args: { message: "Que voulez-vous faire ?", title: "Enregistrer", buttons },
    });
  });
});
