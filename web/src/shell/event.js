// Events between the shell and pages: listen, once, emit, emitTo.
import { listen } from "./core.js";

export { listen, emit, emitTo } from "./core.js";

/**
 * Listens to the next event of that name only. Resolves with a function that
 * stops listening (before the event came).
 */
export async function once(event, handler) {
  let stop = null;
  let done = false;
  stop = await listen(event, (e) => {
    if (done) return;
    done = true;
    if (stop) stop().catch(() => {});
    handler(e);
  });
  if (done) await stop();
  return stop;
}
