// The tool icons: 24 × 24 line drawings in the current colour.
const wrap = body => `<svg viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`
const badge = label => wrap(`<rect x="2.5" y="5" width="19" height="14" rx="2"/><text x="12" y="15.5" fill="currentColor" stroke="none" font-family="sans-serif" font-size="7.5" font-weight="bold" text-anchor="middle">${label}</text>`)

const icons = {
  Capt: wrap('<path d="M5 3l12 8-5.5 1.2L14.8 19l-2.6 1.2-3.3-6.7L5 17z" fill="currentColor" fill-opacity=".12"/>'),
  PtLib: wrap('<path d="M8 8l8 8M8 16l8-8"/><text x="17" y="8" fill="currentColor" stroke="none" font-family="sans-serif" font-size="8" font-weight="bold">A</text>'),
  New: wrap('<path d="M6 2.5h8l4 4V21.5H6z"/><path d="M14 2.5v4h4"/><path d="M12 11v7M8.5 14.5h7"/>'),
  Open: wrap('<path d="M3 6.5h6l2 2h10v11H3z"/><path d="M3 10.5h18"/>'),
  Save: wrap('<path d="M4 4h13l3 3v13H4z"/><path d="M8 4v5h8V4M8 20v-6h8v6"/>'),
  Export: wrap('<path d="M12 3v12M7.5 7.5L12 3l4.5 4.5"/><path d="M4 14v6h16v-6"/>'),
  ExportPng: badge('PNG'),
  ExportJpg: badge('JPG'),
  ExportSvg: badge('SVG'),
  ExportOdg: badge('ODG'),
  ExportHtml: badge('HTML'),
  SaveProto: wrap('<circle cx="7" cy="17" r="2"/><circle cx="17" cy="17" r="2"/><circle cx="12" cy="6" r="2"/><path d="M8.2 15.4l2.8-7.6M15.8 15.4L13 7.8M9 17h6"/>'),
  Options: wrap('<path d="M4 7h10M18 7h2M4 17h2M10 17h10"/><circle cx="16" cy="7" r="2"/><circle cx="8" cy="17" r="2"/>'),
  ChoixOutils: wrap('<rect x="3.5" y="3.5" width="7" height="7" rx="1"/><rect x="13.5" y="3.5" width="7" height="7" rx="1"/><rect x="3.5" y="13.5" width="7" height="7" rx="1"/><path d="M14 17l2 2 4-4.5"/>'),
  Langue: wrap('<circle cx="12" cy="12" r="9"/><path d="M3 12h18M12 3c3 3.2 3 14.8 0 18M12 3c-3 3.2-3 14.8 0 18"/>'),
  PointsAuto: wrap('<path d="M5 5l5 5M5 10l5-5"/><path d="M14 14l5 5M14 19l5-5"/><path d="M13 4h6v6" stroke-dasharray="2 2"/>'),
  Loupe: wrap('<circle cx="10" cy="10" r="6"/><path d="M14.5 14.5L20 20"/><path d="M10 7.5v5M7.5 10h5"/>'),
  AutoComplete: wrap('<path d="M4 7h9M4 12h6"/><path d="M4 17h5"/><path d="M13 17l3 3 5-6"/>'),
  Help: wrap('<circle cx="12" cy="12" r="9"/><path d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.8.4-1 1-1 1.7v.5"/><circle cx="12" cy="17" r=".6" fill="currentColor"/>')
}

export default icons
