import { test, expect, beforeEach } from 'vitest'
import { setupSafeZone, getSvgSize } from '../../../src/desktop/safeZone.js'

beforeEach(() => {
  document.documentElement.className = ''
  document.body.innerHTML = '<div id="main"></div>'
})

test('on mobile the container moves into the safe zone; elsewhere nothing changes', () => {
  const rows = [
    { platform: 'android', classes: ['vltMobile', 'vltAndroid'], wrapped: true },
    { platform: 'ios', classes: ['vltMobile'], wrapped: true },
    { platform: 'linux', classes: [], wrapped: false },
    { platform: 'windows', classes: [], wrapped: false },
    { platform: '', classes: [], wrapped: false }
  ]
  for (const r of rows) {
    document.documentElement.className = ''
    document.body.innerHTML = '<div id="main"></div>'
    const main = document.getElementById('main')
    const zone = setupSafeZone(r.platform, main)
    expect([...document.documentElement.classList], r.platform).toEqual(r.classes)
    if (r.wrapped) {
      expect(zone.className).toBe('vltSafeZone')
      expect(main.parentNode).toBe(zone)
      expect(zone.parentNode).toBe(document.body)
    } else {
      expect(zone).toBeNull()
      expect(main.parentNode).toBe(document.body)
    }
  }
})

test('the size: the window\'s inner size, or the zone\'s box rounded down', () => {
  expect(getSvgSize(null)).toEqual({ width: window.innerWidth, height: window.innerHeight })
  const zone = document.createElement('div')
  zone.getBoundingClientRect = () => ({ width: 411.9, height: 731.5 })
  expect(getSvgSize(zone)).toEqual({ width: 411, height: 731 })
})
