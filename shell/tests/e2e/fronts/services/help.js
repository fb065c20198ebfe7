// The help window: no service is granted to it, commands still answer.
import { getCurrentWindow } from "/shell/window.js";
import { attempt, call, report } from "/report.js";

(async () => {
  await report("help", {
    label: getCurrentWindow().label,
    title: await attempt(getCurrentWindow().setTitle("changé par l'aide")),
    message: await call("dialog:message", { message: "x" }),
    log: await call("log:log", { level: 3, message: "x" }),
    command: await call("get_platform", {}),
  });
})().catch((e) => report("help", { error: String(e) }));
