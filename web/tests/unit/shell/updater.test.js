// @vitest-environment jsdom
import { afterEach, expect, test } from "vitest";
import { check } from "../../../src/shell/updater.js";
import { installFakeShell, removeFakeShell } from "./fake-shell.js";

afterEach(removeFakeShell);

const offer = { rid: 4, version: "10.0.5", currentVersion: "10.0.4", date: "2026-12-20T10:00:00Z", body: "notes" };

test("no update is null", async () => {
  installFakeShell({ "updater:check": null });
  expect(await check()).toBeNull();
});

test("every call of an offered update names the offer the check gave", async () => {
  const shell = installFakeShell({ "updater:check": offer });
  const update = await check();
  expect(update).toMatchObject({ version: "10.0.5", currentVersion: "10.0.4", date: offer.date, body: "notes" });
  await update.downloadAndInstall();
  await update.download();
  await update.install();
  await update.close();
  expect(shell.calls.slice(1)).toEqual([
    { name: "updater:download_and_install", args: { rid: 4 } },
    { name: "updater:download", args: { rid: 4 } },
    { name: "updater:install", args: { rid: 4 } },
    { name: "resources:close", args: { rid: 4 } },
  ]);
});

test("the shell's refusal is the rejection", async () => {
  installFakeShell({
    "updater:check": offer,
    "updater:download_and_install": new Error("this update is already installed"),
  });
  const update = await check();
  await expect(update.downloadAndInstall()).rejects.toBe("this update is already installed");
});
