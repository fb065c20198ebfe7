// Runs in every page before the page's own scripts: the table of event
// handlers and the dispatch through which the shell delivers events. Events
// arrive as two JSON string literals and are parsed here, so no value from a
// file or a user can run as script. The shell embeds this text when it is
// built; it is no module of the page.
(() => {
  if (window.__vltShell) return;
  const handlers = new Map();
  Object.defineProperty(window, "__vltShell", { value: Object.freeze({
    handlers,
    dispatch(name, text) {
      const set = handlers.get(name);
      if (!set || set.size === 0) return;
      const payload = JSON.parse(text);
      for (const handler of [...set]) {
        try { handler({ event: name, payload }); } catch (e) { console.error(e); }
      }
    },
  }) });
})();
