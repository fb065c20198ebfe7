// The safe area of mobile screens: a wrapper that keeps the editor clear of notches and bars.
import { isMobilePlatform } from './state.js'

/**
 * On mobile platforms, marks the page ("vltMobile", and "vltAndroid" on Android) and puts the
 * container into a "vltSafeZone" wrapper, which it returns; elsewhere changes nothing.
 * @param {string} platform
 * @param {HTMLElement|null} container
 * @returns {HTMLElement|null}
 */
export function setupSafeZone (platform, container) {
  if (!isMobilePlatform(platform)) return null
  const root = document.documentElement
  root.classList.add('vltMobile')
  if (platform === 'android') root.classList.add('vltAndroid')
  if (!container?.parentNode) return null
  const zone = document.createElement('div')
  zone.className = 'vltSafeZone'
  container.parentNode.insertBefore(zone, container)
  zone.appendChild(container)
  return zone
}

/**
 * The size for the editor: the window's inner size, or the wrapper's box rounded down (rounding
 * up would make the zone scroll by one pixel).
 * @param {HTMLElement|null} [zone]
 */
export function getSvgSize (zone) {
  if (!zone) return { width: window.innerWidth, height: window.innerHeight }
  const r = zone.getBoundingClientRect()
  return { width: Math.floor(r.width), height: Math.floor(r.height) }
}
