// The export formats of a figure: SVG document, PNG and JPEG images, ODG drawing, HTML page;
// and the checks of sound files.
import constantes from './constantes.js'
import { escapeHtml, getStr } from './kernel.js'
import { base64Encode } from './base64.js'
import { isRtl } from '../textes/textes.js'

/** MIME type of a sound by its lower-case extension. */
export const mimeByExtension = Object.freeze({
  mp3: 'audio/mpeg',
  ogg: 'audio/ogg',
  oga: 'audio/ogg',
  opus: 'audio/ogg',
  wav: 'audio/wav',
  flac: 'audio/flac',
  m4a: 'audio/mp4',
  aac: 'audio/aac',
  webm: 'audio/webm'
})

/** Placeholder values of the sound-size messages. */
export function soundTooBigValues () {
  return { max: Math.round(constantes.maxSoundSize / (1024 * 1024)) }
}

/** The figure's drawing as a standalone SVG element (a copy). */
export function getSvgElement (app) {
  const svg = app.svgGlob.cloneNode(true)
  svg.setAttribute('xmlns', 'http://www.w3.org/2000/svg')
  svg.setAttribute('width', app.dimf.x)
  svg.setAttribute('height', app.dimf.y)
  svg.setAttribute('viewBox', `0 0 ${app.dimf.x} ${app.dimf.y}`)
  svg.removeAttribute('id')
  svg.removeAttribute('class')
  svg.removeAttribute('style')
  for (const el of svg.querySelectorAll('.vltNoExport')) el.remove()
  return svg
}

/** The SVG document of the figure, as text. */
export function getSvgText (app) {
  return '<?xml version="1.0" encoding="UTF-8"?>\n' + new XMLSerializer().serializeToString(getSvgElement(app))
}

/**
 * The figure as a PNG or JPEG image, Base64 without the "data:" prefix.
 * @param {Object} app
 * @param {'png'|'jpeg'} type
 * @param {{scale?: number}} [options] scale: pixels of the image per pixel of the figure
 * @returns {Promise<string>}
 */
export function getRasterBase64 (app, type, { scale = 1 } = {}) {
  const mime = type === 'png' ? 'image/png' : 'image/jpeg'
  const url = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(getSvgText(app))
  return new Promise((resolve, reject) => {
    const img = new Image()
    img.onload = () => {
      try {
        const canvas = document.createElement('canvas')
        canvas.width = Math.round(app.dimf.x * scale)
        canvas.height = Math.round(app.dimf.y * scale)
        const ctx = canvas.getContext('2d')
        // JPEG has no transparency: paint the page white first.
        ctx.fillStyle = '#ffffff'
        ctx.fillRect(0, 0, canvas.width, canvas.height)
        ctx.drawImage(img, 0, 0, canvas.width, canvas.height)
        const dataUrl = canvas.toDataURL(mime, 0.92)
        resolve(dataUrl.slice(dataUrl.indexOf(',') + 1))
      } catch (e) {
        reject(e)
      }
    }
    img.onerror = () => reject(new Error('Export impossible : le dessin n’a pas pu être rendu'))
    img.src = url
  })
}

// ODG: OpenDocument drawing. Sizes go from SVG pixels (96 per inch) to centimetres.
const cm = v => (Number(v) * 2.54 / 96).toFixed(3) + 'cm'
const xmlEsc = s => String(s).replace(/[&<>"]/g, c => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]))

function hexColor (c) {
  if (!c || c === 'none') return null
  const m = /^rgb\((\d+),\s*(\d+),\s*(\d+)\)$/.exec(c)
  if (m) return '#' + m.slice(1).map(v => Number(v).toString(16).padStart(2, '0')).join('')
  return /^#[0-9a-f]{6}$/i.test(c) ? c : '#000000'
}

const NS = {
  office: 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
  style: 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
  text: 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
  draw: 'urn:oasis:names:tc:opendocument:xmlns:drawing:1.0',
  fo: 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0',
  xlink: 'http://www.w3.org/1999/xlink',
  svg: 'urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0'
}
const nsAttrs = Object.entries(NS).map(([k, v]) => `xmlns:${k}="${v}"`).join(' ')
const odgMime = 'application/vnd.oasis.opendocument.graphics'

/**
 * The shapes of an SVG drawing in ODG form, with their automatic styles and pictures.
 * @param {SVGElement} svg
 * @returns {{shapes: string[], styles: string[], pictures: Array<{path: string, mime: string, bytes: Uint8Array}>}}
 */
export function svgToOdgShapes (svg) {
  const styles = []
  const styleNames = new Map()
  const pictures = []
  const shapes = []
  const style = (props, textProps = '') => {
    const key = props + '|' + textProps
    if (!styleNames.has(key)) {
      const name = 'gr' + (styleNames.size + 1)
      styleNames.set(key, name)
      styles.push(`<style:style style:name="${name}" style:family="graphic"><style:graphic-properties ${props}/>${textProps}</style:style>`)
    }
    return styleNames.get(key)
  }
  const strokeFill = el => {
    const stroke = hexColor(el.getAttribute('stroke'))
    const fill = hexColor(el.getAttribute('fill'))
    const w = el.getAttribute('stroke-width') ?? 1
    return style((stroke ? `draw:stroke="solid" svg:stroke-color="${stroke}" svg:stroke-width="${cm(w)}"` : 'draw:stroke="none"') +
      (fill ? ` draw:fill="solid" draw:fill-color="${fill}"` : ' draw:fill="none"'))
  }
  const num = (el, a) => Number(el.getAttribute(a) ?? 0)
  for (const el of svg.querySelectorAll('*')) {
    switch (el.localName) {
      case 'line':
        shapes.push(`<draw:line draw:style-name="${strokeFill(el)}" svg:x1="${cm(num(el, 'x1'))}" svg:y1="${cm(num(el, 'y1'))}" svg:x2="${cm(num(el, 'x2'))}" svg:y2="${cm(num(el, 'y2'))}"/>`)
        break
      case 'circle': {
        const r = num(el, 'r')
        shapes.push(`<draw:ellipse draw:style-name="${strokeFill(el)}" svg:x="${cm(num(el, 'cx') - r)}" svg:y="${cm(num(el, 'cy') - r)}" svg:width="${cm(2 * r)}" svg:height="${cm(2 * r)}"/>`)
        break
      }
      case 'rect':
        shapes.push(`<draw:rect draw:style-name="${strokeFill(el)}" svg:x="${cm(num(el, 'x'))}" svg:y="${cm(num(el, 'y'))}" svg:width="${cm(num(el, 'width'))}" svg:height="${cm(num(el, 'height'))}"/>`)
        break
      case 'polygon': {
        const pts = (el.getAttribute('points') ?? '').trim().split(/\s+/).map(p => p.split(',').map(Number))
        if (pts.length < 2 || pts.some(p => p.length !== 2 || p.some(v => !Number.isFinite(v)))) break
        const xs = pts.map(p => p[0])
        const ys = pts.map(p => p[1])
        const x0 = Math.min(...xs)
        const y0 = Math.min(...ys)
        const w = Math.max(Math.max(...xs) - x0, 0.01)
        const h = Math.max(Math.max(...ys) - y0, 0.01)
        // Points in hundredths of the box's pixels, inside the box's view box
        const vb = `0 0 ${Math.round(w * 100)} ${Math.round(h * 100)}`
        const dp = pts.map(([x, y]) => `${Math.round((x - x0) * 100)},${Math.round((y - y0) * 100)}`).join(' ')
        shapes.push(`<draw:polygon draw:style-name="${strokeFill(el)}" svg:x="${cm(x0)}" svg:y="${cm(y0)}" svg:width="${cm(w)}" svg:height="${cm(h)}" svg:viewBox="${vb}" draw:points="${dp}"/>`)
        break
      }
      case 'text': {
        const fs = Number(el.getAttribute('font-size') ?? 16)
        const content = el.textContent ?? ''
        if (!content) break
        const w = Math.max(content.length * fs * 0.62, fs)
        const anchor = el.getAttribute('text-anchor')
        let x = num(el, 'x')
        if (anchor === 'middle') x -= w / 2
        else if (anchor === 'end') x -= w
        const y = num(el, 'y') - fs * 0.95
        const color = hexColor(el.getAttribute('fill')) ?? '#000000'
        const st = style('draw:stroke="none" draw:fill="none" fo:padding="0cm" draw:auto-grow-width="true"',
          `<style:text-properties fo:font-size="${(fs * 0.75).toFixed(1)}pt" fo:color="${color}" style:font-name="Sans"/>`)
        shapes.push(`<draw:frame draw:style-name="${st}" svg:x="${cm(x)}" svg:y="${cm(y)}" svg:width="${cm(w)}" svg:height="${cm(fs * 1.3)}"><draw:text-box><text:p>${xmlEsc(content)}</text:p></draw:text-box></draw:frame>`)
        break
      }
      case 'image': {
        const href = el.getAttribute('href') ?? el.getAttributeNS(NS.xlink, 'href') ?? ''
        const m = /^data:(image\/(png|jpeg|gif));base64,(.*)$/.exec(href)
        if (!m) break
        const bin = atob(m[3])
        const bytes = Uint8Array.from(bin, c => c.charCodeAt(0))
        const path = `Pictures/image${pictures.length + 1}.${m[2] === 'jpeg' ? 'jpg' : m[2]}`
        pictures.push({ path, mime: m[1], bytes })
        shapes.push(`<draw:frame draw:style-name="${style('draw:stroke="none" draw:fill="none"')}" svg:x="${cm(num(el, 'x'))}" svg:y="${cm(num(el, 'y'))}" svg:width="${cm(num(el, 'width'))}" svg:height="${cm(num(el, 'height'))}"><draw:image xlink:href="${path}" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame>`)
        break
      }
    }
  }
  return { shapes, styles, pictures }
}

/**
 * The ODG drawing of the figure: "mimetype" first and stored, the manifest, the styles with the
 * page size, the content with the figure's shapes, and the pictures of its images.
 * @returns {Promise<Blob>}
 */
export async function getOdg (app) {
  const { default: JSZip } = await import('jszip')
  const svg = getSvgElement(app)
  const { shapes, styles, pictures } = svgToOdgShapes(svg)
  const zip = new JSZip()
  zip.file('mimetype', odgMime, { compression: 'STORE' })
  zip.file('META-INF/manifest.xml', '<?xml version="1.0" encoding="UTF-8"?>\n' +
    '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">' +
    `<manifest:file-entry manifest:full-path="/" manifest:version="1.3" manifest:media-type="${odgMime}"/>` +
    '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>' +
    '<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>' +
    pictures.map(p => `<manifest:file-entry manifest:full-path="${p.path}" manifest:media-type="${p.mime}"/>`).join('') +
    '</manifest:manifest>')
  zip.file('styles.xml', '<?xml version="1.0" encoding="UTF-8"?>\n' +
    `<office:document-styles ${nsAttrs} office:version="1.3"><office:automatic-styles>` +
    `<style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="${cm(app.dimf.x)}" fo:page-height="${cm(app.dimf.y)}"/></style:page-layout>` +
    '<style:style style:name="dp1" style:family="drawing-page"/></office:automatic-styles>' +
    '<office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1" draw:style-name="dp1"/></office:master-styles></office:document-styles>')
  zip.file('content.xml', '<?xml version="1.0" encoding="UTF-8"?>\n' +
    `<office:document-content ${nsAttrs} office:version="1.3"><office:automatic-styles>${styles.join('')}</office:automatic-styles>` +
    `<office:body><office:drawing><draw:page draw:name="page1" draw:master-page-name="Default">${shapes.join('')}</draw:page></office:drawing></office:body></office:document-content>`)
  for (const p of pictures) zip.file(p.path, p.bytes)
  return zip.generateAsync({ type: 'blob', mimeType: odgMime, compression: 'DEFLATE' })
}

/**
 * A self-contained HTML page that shows the figure and carries its figure code.
 * @returns {string}
 */
export function getHtmlPage (app) {
  const svg = new XMLSerializer().serializeToString(getSvgElement(app))
  const code = base64Encode(app.getByteArrayCode())
  const lang = app.language
  return '<!DOCTYPE html>\n' +
    `<html lang="${lang}" dir="${isRtl(lang) ? 'rtl' : 'ltr'}">\n<head>\n<meta charset="utf-8">\n` +
    '<meta name="generator" content="Veltrisca">\n<title>Figure Veltrisca</title>\n</head>\n' +
    '<body style="font-family: sans-serif; margin: 16px;">\n' +
    `<div class="vltFigure" style="display: inline-block; border: 1px solid #ccc;">${svg}</div>\n` +
    `<details style="margin-top: 12px;"><summary>${escapeHtml(getStr('FigCode', { lax: true }) || 'Figure code')}</summary>\n` +
    `<textarea id="vltFigureCode" readonly rows="6" style="width: 100%; font-family: monospace;">${escapeHtml(code)}</textarea>\n</details>\n` +
    '</body>\n</html>\n'
}
