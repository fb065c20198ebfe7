// Downloads through FileSaver, the browser's fallback when no host saves files.
import FileSaver from 'file-saver'

export function saveAs (blob, name) {
  FileSaver.saveAs(blob, name)
}
