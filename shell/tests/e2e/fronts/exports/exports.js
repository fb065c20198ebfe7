// The real editor in the program's own web view: it draws its start figure,
// then each export tool hands its data to a hook that writes it through the
// shell's commands, as the desktop bridge does.
import { invoke } from "/shell/core.js";
import { vltLoad } from "/build/vltLoad.js";

const report = (name, data) => invoke("save_text_file", { path: name + ".json", content: JSON.stringify(data) });

const options = {
  language: "en",
  local: "./",
  desktopShell: true,
  figData: { type: "orthonormal", unity: "deg", datarep: { quadhor: true, quadver: true, grid: false, withvect: true, grad: "simple" } },
};

vltLoad("main", { width: innerWidth, height: innerHeight }, options, async (error, app) => {
  if (error) return report("exports", { error: String(error?.message ?? error) });
  const written = {};
  const done = new Promise((resolve) => {
    const wrote = (name) => (result) => {
      written[name] = result;
      if (Object.keys(written).length === 5) resolve();
    };
    const failed = (name) => (e) => wrote(name)({ error: String(e) });
    app.savePng = (b64) => invoke("save_binary_base64", { path: "figure.png", dataBase64: b64 }).then(wrote("png"), failed("png"));
    app.saveJpg = (b64) => invoke("save_binary_base64", { path: "figure.jpg", dataBase64: b64 }).then(wrote("jpg"), failed("jpg"));
    app.saveSvg = (text) => invoke("save_text_file", { path: "figure.svg", content: text }).then(wrote("svg"), failed("svg"));
    app.saveHtml = (text) => invoke("save_text_file", { path: "figure.html", content: text }).then(wrote("html"), failed("html"));
    app.saveOdg = async (blob) => {
      const bytes = Array.from(new Uint8Array(await blob.arrayBuffer()));
      return invoke("save_figure", { path: "figure.odg", bytes }).then(wrote("odg"), failed("odg"));
    };
  });
  // Let the first drawing happen before the exports take it.
  await new Promise((r) => setTimeout(r, 300));
  const drawn = app.svgGlob.querySelectorAll("*").length;
  for (const tool of ["ExportPng", "ExportJpg", "ExportSvg", "ExportOdg", "ExportHtml"]) app["outil" + tool].execute();
  await done;
  await report("exports", { drawn, written, userAgent: navigator.userAgent });
});
