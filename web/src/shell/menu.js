// Menus, made by the shell's menu service ("menu:new"). This shell does not
// provide menus on Linux: making one rejects with the shell's text.
import { invoke } from "./core.js";

/** A menu or item that the shell made, known by its resource id. */
export class MenuHandle {
  constructor(kind, rid, action) {
    this.kind = kind;
    this.rid = rid;
    this.action = action;
  }
  /** Makes this menu the application menu. */
  setAsAppMenu() {
    return invoke("menu:set_as_app_menu", { rid: this.rid });
  }
}

async function make(kind, options = {}) {
  const { action, items, ...rest } = options;
  const rid = await invoke("menu:new", { kind, options: { ...rest, items: items?.map((item) => item.rid) } });
  return new MenuHandle(kind, rid, action);
}

/** {items} */
export const Menu = { new: (options) => make("Menu", options) };
/** {text, items} */
export const Submenu = { new: (options) => make("Submenu", options) };
/** {id, text, accelerator, action} */
export const MenuItem = { new: (options) => make("MenuItem", options) };
/** {item: "Undo" | "Redo" | "Separator" | "Cut" | "Copy" | "Paste" | "SelectAll", text} */
export const PredefinedMenuItem = { new: (options) => make("Predefined", options) };
