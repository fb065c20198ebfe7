import { notify } from './kernel.js'

/**
 * A sequential queue of asynchronous steps. Each step runs after the previous one has settled;
 * a failing step is reported and the next one still runs. abort() drops every step not yet started.
 */
export class Queue {
  constructor () {
    this.generation = 0
    this.last = Promise.resolve()
  }

  /**
   * Appends a step.
   * @param {Function} step may return a promise
   * @returns {Promise} settles with the step's result, or with undefined when the step was aborted
   */
  add (step) {
    const gen = this.generation
    const p = this.last.then(() => (gen === this.generation ? step() : undefined))
    this.last = p.catch(error => { if (gen === this.generation) notify(error) })
    return p
  }

  /** Drops every pending step and starts a fresh chain. */
  abort () {
    this.generation++
    this.last = Promise.resolve()
  }
}

const pageQueue = new Queue()

/** Appends a step to the page-wide queue (display, loading, text loading). */
export function addQueue (step) {
  // Failures are already reported by the queue: the caller gets a promise that never rejects.
  return pageQueue.add(step).catch(() => undefined)
}

/** Aborts the page-wide queue: pending steps never run. */
export function abortQueue () {
  pageQueue.abort()
}
