// The services' test page: each scenario does what a person would ask of
// the bridge and reports what the shell answered.
import { invoke } from "/shell/core.js";
import { getAllWindows, getCurrentWindow, Window } from "/shell/window.js";
import { WebviewWindow } from "/shell/webviewWindow.js";
import * as dialog from "/shell/dialog.js";
import * as log from "/shell/log.js";
import { relaunch } from "/shell/process.js";
import { check } from "/shell/updater.js";
import { getCurrentWebview } from "/shell/webview.js";
import { attempt, call, report, scenario, signal } from "/report.js";

const scenarios = {
  // Title, the help window, bad input, the close request.
  async windows() {
    const current = getCurrentWindow();
    const out = { label: current.label };
    out.title = await attempt(current.setTitle("Titre depuis la page"));
    out.bad = {
      unknownKey: await call("dialog:nothing", {}),
      notProvided: await call("menu:new", { kind: "Menu" }),
      titleKind: await call("window:set_title", { title: 5 }),
      noWindow: await call("window:show", { label: "personne" }),
      messageKind: await call("dialog:message", { message: 5 }),
      notAnObject: await call("dialog:open", [1]),
      logLevel: await call("log:log", { level: 9, message: "x" }),
      restoreNoWindow: await call("window-state:restore_state", { label: "personne" }),
      remotePage: await call("webview:create_webview_window", { label: "web", url: "https://example.com/" }),
    };
    out.stateFile = await call("window-state:filename", {});
    out.appName = await call("app:name", {});
    out.log = await attempt(log.info("une ligne de la page"));
    const help = new WebviewWindow("help", { url: "/help.html", title: "Aide de test" });
    out.created = await attempt(help.created);
    out.again = await attempt(new WebviewWindow("help", { url: "/help.html" }).created);
    out.list = (await getAllWindows()).map((w) => w.label);
    const found = await Window.getByLabel("help");
    out.found = found?.label ?? null;
    out.show = await attempt(found.show());
    out.focus = await attempt(found.setFocus());
    let asked = 0;
    await current.onCloseRequested(async (event) => {
      asked += 1;
      if (asked === 1) {
        event.preventDefault();
        await report("close-1", { asked });
      }
    });
    await report("windows", out);
  },

  async state() {
    await report("ready", { label: getCurrentWindow().label });
  },

  async dialogs() {
    const work = (await scenario()).work;
    // A message asked while the open dialog is up stacks on it.
    const opened = dialog.open({ title: "Ouvrir une figure", filters: [{ name: "Figures Veltrisca", extensions: ["vtj"] }] });
    const stacked = await dialog.message("empilé", { title: "Par-dessus", buttons: { yes: "Oui", no: "Non" } });
    await report("open", { stacked, opened: await opened });

    const filters = [
      { name: "Figures Veltrisca", extensions: ["vtj"] },
      { name: "Tous les fichiers", extensions: ["*"] },
    ];
    for (const step of ["typed", "existing", "completed", "completed-cancel"])
      await report("save-" + step, {
        path: await dialog.save({ title: "Enregistrer " + step, defaultPath: "figure.vtj", filters }),
      });

    const three = { yes: "Enregistrer", no: "Enregistrer sous", cancel: "Annuler" };
    const answers = {};
    answers.returnKey = await dialog.message("Que voulez-vous faire ?", { title: "Choix 1", kind: "warning", buttons: three });
    answers.escape = await dialog.message("Que voulez-vous faire ?", { title: "Choix 2", kind: "info", buttons: three });
    answers.list = await dialog.message("Lequel ?", { title: "Choix 3", kind: "error", buttons: ["Un", "Deux", "Trois"] });
    answers.askNo = await dialog.ask("Quitter ?", { title: "Choix 4", kind: "warning", okLabel: "Oui", cancelLabel: "Non" });
    await report("messages", { answers, work });
  },

  async drop() {
    const events = [];
    const dom = [];
    // No preventDefault: WebKit's own handling must still not load the file.
    for (const type of ["dragenter", "drop"])
      document.addEventListener(type, (e) => dom.push({ type, types: [...(e.dataTransfer?.types ?? [])] }));
    await getCurrentWebview().onDragDropEvent(async (e) => {
      events.push(e.payload);
      if (e.payload.type === "leave") await report("leave", { events: events.splice(0) });
      if (e.payload.type !== "drop") return;
      await new Promise((resolve) => setTimeout(resolve, 1000));
      await report("drop", { events, dom, href: location.href, size: [innerWidth, innerHeight] });
    });
    await report("listening", { href: location.href });
  },

  // Check, then download and install what is offered, then relaunch; the
  // relaunched program reports that it runs.
  async update() {
    const again = await call("file_size", { path: "installed.txt" });
    if (again.ok) {
      await report("second", { label: getCurrentWindow().label });
      return;
    }
    const found = await attempt(check());
    const update = found.ok ? found.value : null;
    await report("checked", {
      ok: found.ok,
      error: found.error ?? null,
      offered: update && { version: update.version, currentVersion: update.currentVersion, date: update.date, body: update.body },
    });
    if (!update) return;
    const installed = await attempt(update.downloadAndInstall());
    if (!installed.ok) {
      const again = await attempt(update.downloadAndInstall());
      const closed = await attempt(update.close());
      await report("refused", { error: installed.error, again, closed, afterClose: await attempt(update.downloadAndInstall()) });
      return;
    }
    await invoke("save_text_file", { path: "installed.txt", content: "1" });
    await report("relaunching", { result: await attempt(relaunch()) });
  },

  async relaunch() {
    const again = await call("file_size", { path: "first-run.txt" });
    if (again.ok) {
      await report("second", { label: getCurrentWindow().label });
      return;
    }
    await invoke("save_text_file", { path: "first-run.txt", content: "1" });
    await report("first", {});
    await signal("go");
    await report("relaunching", { result: await attempt(relaunch()) });
  },
};

(async () => {
  const { name } = await scenario();
  await scenarios[name]();
})().catch((e) => report("failure", { error: String(e), stack: e?.stack }));
