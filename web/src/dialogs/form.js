// Small builders of dialog inputs.
import { getStr } from '../kernel/kernel.js'

let uid = 0

/** A row with a check box and its label. */
export function checkbox (parent, labelKey, checked, name) {
  const id = 'vltCb' + (++uid)
  const row = parent.appendChild(document.createElement('div'))
  row.className = 'vltRow'
  const input = row.appendChild(document.createElement('input'))
  Object.assign(input, { type: 'checkbox', id, checked: Boolean(checked), name: name ?? '' })
  const label = row.appendChild(document.createElement('label'))
  label.htmlFor = id
  label.textContent = getStr(labelKey)
  return input
}

/** A group of radio buttons: [{value, key}], returns a getter of the chosen value. */
export function radios (parent, name, choices, value) {
  const group = name + (++uid)
  const inputs = choices.map(({ value: v, key }) => {
    const id = 'vltRb' + (++uid)
    const row = parent.appendChild(document.createElement('div'))
    row.className = 'vltRow'
    const input = row.appendChild(document.createElement('input'))
    Object.assign(input, { type: 'radio', id, name: group, value: v, checked: v === value })
    input.dataset.name = name
    const label = row.appendChild(document.createElement('label'))
    label.htmlFor = id
    label.textContent = getStr(key, { lax: true }) || key
    return input
  })
  return () => inputs.find(i => i.checked)?.value ?? null
}

/** A labelled drop-down list of [{value, text}]. */
export function select (parent, labelKey, choices, value, name) {
  const id = 'vltSel' + (++uid)
  const row = parent.appendChild(document.createElement('div'))
  row.className = 'vltRow'
  const label = row.appendChild(document.createElement('label'))
  label.htmlFor = id
  label.textContent = getStr(labelKey)
  const sel = row.appendChild(document.createElement('select'))
  sel.id = id
  sel.name = name ?? ''
  for (const c of choices) {
    const o = sel.appendChild(document.createElement('option'))
    o.value = String(c.value)
    o.textContent = c.text
  }
  sel.value = String(value)
  return sel
}

/** A labelled text input. */
export function textInput (parent, labelKey, value, name) {
  const id = 'vltTxt' + (++uid)
  const row = parent.appendChild(document.createElement('div'))
  row.className = 'vltRow vltRowText'
  const label = row.appendChild(document.createElement('label'))
  label.htmlFor = id
  label.textContent = getStr(labelKey)
  const input = row.appendChild(document.createElement('input'))
  Object.assign(input, { type: 'text', id, value, name: name ?? '' })
  return input
}

/** A heading inside a dialog. */
export function heading (parent, key) {
  const h = parent.appendChild(document.createElement('div'))
  h.className = 'vltDlgHeading'
  h.textContent = getStr(key)
  return h
}
