// The start page of the foundation tests: what the page received, whether an
// inline script without a hash source ran, and what local storage kept.
import { invoke } from "/shell/core.js";

const report = (name, data) => invoke("save_text_file", { path: name + ".json", content: JSON.stringify(data) });

(async () => {
  // A script made at run time has no hash source: the policy refuses it.
  const injected = document.createElement("script");
  injected.textContent = "window.injectedRan = true;";
  document.head.appendChild(injected);
  const response = await fetch("/index.html");
  const previous = localStorage.getItem("e2e-value");
  const stored = "run-" + Math.random().toString(36).slice(2);
  localStorage.setItem("e2e-value", stored);
  await report("start", {
    href: location.href,
    csp: response.headers.get("content-security-policy"),
    type: response.headers.get("content-type"),
    inlineRan: window.inlineRan === true,
    injectedRan: window.injectedRan === true,
    moduleRan: true,
    previous,
    stored,
    platform: await invoke("get_platform"),
  });
})().catch((e) => report("start", { error: String(e) }));
