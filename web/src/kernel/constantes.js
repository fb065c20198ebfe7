// Interface metrics and limits shared by the editor and its host.
const constantes = {
  maxSoundSize: 50 * 1024 * 1024,
  editorMinWidth: 600,
  editorMinHeight: 500,
  topBarHeight: 44,
  // Pointer distance (px) under which a point is caught.
  distanceMouse: 10,
  distanceTouch: 20,
  // Keyboard shortcuts: a second press of the same one within this delay is a repeat.
  shortcutRepeatDelay: 500,
  toastLife: 3000,
  toastErrorLife: 20000,
  maxToasts: 5,
  // Steps kept in the undo history.
  nbEtatsAnnulation: 50,
  // Sizes below this are refused by resize.
  minResize: 100
}

export default constantes
