#!/usr/bin/env python3
"""Turns shell/config/ into the C++ that builds the application context.

Reads app.json (the configuration record), permissions/*.json (the window
shell's catalogue of permission descriptions) and capabilities/*.json (the
grants), resolves the grants into the allowed and denied tables, and writes
one function, vlt::generated_context, that builds the record value by value
(defaults included), then the archive handle, the default window icon, the
package information, the catalogue and the resolved tables, in that order.

    gen_config.py --config DIR --output FILE [--release-endpoint URL]
                  [--update-pubkey-file FILE] [--update-ca FILE]
    gen_config.py --config DIR --list-granted

Python 3 standard library only. Any fault in the configuration stops the
build with a message that names the file and the setting.
"""

import argparse
import base64
import json
import math
import pathlib
import re
import sys


class ConfigError(Exception):
    pass


# ---------------------------------------------------------------- schema ---
# (member, kind, default). The JSON key is the member name. Every member is
# written into the generated code, from the file or from its default here.

WINDOW = [
    ("label", "str", "main"),
    ("create", "bool", True),
    ("url", "str", "index.html"),
    ("title", "str", ""),
    ("width", "num", 800),
    ("height", "num", 600),
    ("min_width", "opt_num", None),
    ("min_height", "opt_num", None),
    ("max_width", "opt_num", None),
    ("max_height", "opt_num", None),
    ("x", "opt_num", None),
    ("y", "opt_num", None),
    ("center", "bool", False),
    ("resizable", "bool", True),
    ("maximizable", "bool", True),
    ("minimizable", "bool", True),
    ("closable", "bool", True),
    ("fullscreen", "bool", False),
    ("maximized", "bool", False),
    ("visible", "bool", True),
    ("focus", "bool", True),
    ("focusable", "bool", True),
    ("always_on_top", "bool", False),
    ("always_on_bottom", "bool", False),
    ("visible_on_all_workspaces", "bool", False),
    ("skip_taskbar", "bool", False),
    ("content_protected", "bool", False),
    ("decorations", "bool", True),
    ("transparent", "bool", False),
    ("shadow", "bool", True),
    ("theme", "opt_str", None),
    ("parent", "opt_str", None),
    ("drag_drop_enabled", "bool", True),
    ("zoom_hotkeys_enabled", "bool", False),
    ("browser_accelerator_keys", "bool", True),
    ("browser_extensions_enabled", "bool", False),
    ("use_https_scheme", "bool", False),
    ("javascript_disabled", "bool", False),
    ("incognito", "bool", False),
    ("devtools", "bool", False),
    ("user_agent", "opt_str", None),
    ("additional_browser_args", "opt_str", None),
    ("proxy_url", "opt_str", None),
    ("data_directory", "opt_str", None),
    ("background_throttling", "opt_str", None),
]

SECURITY = [
    ("csp", "opt_str", None),
    ("dev_csp", "opt_str", None),
    ("freeze_prototype", "bool", False),
    ("disable_csp_completion", "list_str", []),
    ("headers", "pairs", {}),
]

APP = [
    ("windows", ("list", WINDOW), []),
    ("security", ("block", SECURITY), {}),
    ("with_global_api", "bool", False),
    ("macos_private_api", "bool", False),
    ("tray_icon", "bool", False),
]

BUILD = [
    ("dev_url", "opt_url", None),
    ("frontend_dist", "str", ""),
]

BUNDLE = [
    ("icons", "list_str", []),
]

CONFIG = [
    ("product_name", "str", ""),
    ("version", "str", ""),
    ("identifier", "str", ""),
    ("app", ("block", APP), {}),
    ("build", ("block", BUILD), {}),
    ("bundle", ("block", BUNDLE), {}),
]

# Top-level keys read apart from the record's own members.
TOP_EXTRA = {"package", "services"}
PACKAGE_KEYS = {"description", "crate_name", "authors"}


# ------------------------------------------------------------ C++ output ---

def cpp_str(text):
    """A C++ expression that builds `text` as a new std::string."""
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif 0x20 <= byte < 0x7F:
            out.append(ch)
        else:
            out.append("\\%03o" % byte)  # octal: never swallows the next character
    return 'std::string("%s")' % "".join(out)


def cpp_num(value):
    return repr(float(value))


def cpp_bool(value):
    return "true" if value else "false"


class Out:
    def __init__(self):
        self.lines = []
        self.depth = 0

    def __call__(self, line=""):
        self.lines.append(("    " * self.depth + line) if line else "")

    def open(self, line="{"):
        self(line)
        self.depth += 1

    def close(self, line="}"):
        self.depth -= 1
        self(line)

    def text(self):
        return "\n".join(self.lines) + "\n"


# ------------------------------------------------- reading the record ---

def check_kind(where, kind, value):
    def fail(expected):
        raise ConfigError(f"{where}: expected {expected}, found {json.dumps(value)}")

    if kind == "str":
        if not isinstance(value, str):
            fail("a text")
    elif kind == "opt_str" or kind == "opt_url":
        if value is not None and not isinstance(value, str):
            fail("a text or null")
    elif kind == "bool":
        if not isinstance(value, bool):
            fail("true or false")
    elif kind in ("num", "opt_num"):
        if value is None and kind == "opt_num":
            return
        if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(value):
            fail("a number" + (" or null" if kind == "opt_num" else ""))
    elif kind == "list_str":
        if not isinstance(value, list) or not all(isinstance(v, str) for v in value):
            fail("a list of texts")
    elif kind == "pairs":
        if not isinstance(value, dict) or not all(isinstance(v, str) for v in value.values()):
            fail("an object of texts")


def emit_block(out, target, schema, data, where, extra_keys=()):
    if not isinstance(data, dict):
        raise ConfigError(f"{where}: expected an object")
    known = {member for member, _, _ in schema} | set(extra_keys)
    for key in data:
        if key not in known:
            raise ConfigError(f"{where}.{key}: unknown setting")
    for member, kind, default in schema:
        value = data.get(member, default)
        lhs = f"{target}.{member}"
        path = f"{where}.{member}"
        if isinstance(kind, tuple):
            shape, sub = kind
            if shape == "block":
                emit_block(out, lhs, sub, value, path)
            else:  # list of blocks
                if not isinstance(value, list):
                    raise ConfigError(f"{path}: expected a list")
                out(f"{lhs}.clear();")
                out(f"{lhs}.reserve({len(value)});")
                for i, item in enumerate(value):
                    out.open()
                    out(f"wshell::WindowConfig item;")
                    emit_block(out, "item", sub, item, f"{path}[{i}]")
                    out(f"{lhs}.push_back(std::move(item));")
                    out.close()
            continue
        check_kind(path, kind, value)
        if kind == "str":
            out(f"{lhs} = {cpp_str(value)};")
        elif kind == "bool":
            out(f"{lhs} = {cpp_bool(value)};")
        elif kind == "num":
            out(f"{lhs} = {cpp_num(value)};")
        elif kind == "opt_num":
            out(f"{lhs} = {'std::nullopt' if value is None else cpp_num(value)};")
        elif kind == "opt_str":
            out(f"{lhs} = {'std::nullopt' if value is None else cpp_str(value)};")
        elif kind == "opt_url":
            if value is None:
                out(f"{lhs} = std::nullopt;")
            else:
                out(f"{lhs} = parsed(wshell::parse_url({cpp_str(value)}), {cpp_str(path)});")
        elif kind == "list_str":
            out(f"{lhs}.clear();")
            out(f"{lhs}.reserve({len(value)});")
            for item in value:
                out(f"{lhs}.push_back({cpp_str(item)});")
        elif kind == "pairs":
            out(f"{lhs}.clear();")
            for name, text in value.items():
                out(f"{lhs}.emplace_back({cpp_str(name)}, {cpp_str(text)});")


def load_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        raise ConfigError(f"{path}: {e}")


def services_block(config, release_endpoint, where, update_pubkey=""):
    where = f"{where}: services"
    services = config.get("services", {})
    if not isinstance(services, dict) or not all(isinstance(v, dict) for v in services.values()):
        raise ConfigError(f"{where}: expected an object of objects")
    for given, member in ((release_endpoint, "endpoints"), (update_pubkey, "pubkey")):
        if not given:
            continue
        if "updater" not in services:
            raise ConfigError(f"{where}: an updater {member} was given but there is no updater")
        services = dict(services)
        services["updater"] = dict(services["updater"], **{member: [given] if member == "endpoints" else given})
    updater = services.get("updater")
    if updater is not None:
        if set(updater) != {"endpoints", "pubkey"}:
            raise ConfigError(f"{where}.updater: expected exactly the members endpoints and pubkey")
        check_kind(f"{where}.updater.endpoints", "list_str", updater["endpoints"])
        check_kind(f"{where}.updater.pubkey", "str", updater["pubkey"])
    return services


# ------------------------------------------------------------ catalogue ---

NAME = re.compile(r"^[a-z][a-z0-9_]*$")
SERVICE = re.compile(r"^[a-z][a-z0-9-]*$")


def kebab(op):
    return op.replace("_", "-")


class PermSet:
    def __init__(self, identifier, description, allow=(), deny=(), includes=(), allow_paths=(), deny_paths=()):
        self.identifier = identifier
        self.description = description
        self.allow = list(allow)
        self.deny = list(deny)
        self.includes = list(includes)
        self.allow_paths = list(allow_paths)
        self.deny_paths = list(deny_paths)


def load_catalogue(folder):
    """service -> (operations, [PermSet]) in file-name order."""
    catalogue = {}
    files = sorted(pathlib.Path(folder).glob("*.json"))
    if not files:
        raise ConfigError(f"{folder}: no permission descriptions")
    for path in files:
        data = load_json(path)
        where = str(path)
        unknown = set(data) - {"service", "operations", "default", "folders"}
        if unknown:
            raise ConfigError(f"{where}: unknown member {sorted(unknown)[0]}")
        service = data.get("service")
        if not isinstance(service, str) or not SERVICE.match(service):
            raise ConfigError(f"{where}: service name missing or not lower-case")
        if service in catalogue:
            raise ConfigError(f"{where}: service {service} described twice")
        ops = data.get("operations", [])
        check_kind(f"{where}: operations", "list_str", ops)
        for op in ops:
            if not NAME.match(op):
                raise ConfigError(f"{where}: operation name {op!r} is not snake_case")
        if len(set(ops)) != len(ops):
            raise ConfigError(f"{where}: an operation is listed twice")
        default = data.get("default")
        if not isinstance(default, dict) or set(default) - {"description", "allow", "includes"}:
            raise ConfigError(f"{where}: default: expected description, allow and includes")
        for op in default.get("allow", []):
            if op not in ops:
                raise ConfigError(f"{where}: default: unknown operation {op}")
        sets = [PermSet(f"{service}:default", default.get("description", ""),
                        allow=[f"{service}:{op}" for op in default.get("allow", [])],
                        includes=default.get("includes", []))]
        for op in ops:
            key = f"{service}:{op}"
            sets.append(PermSet(f"{service}:allow-{kebab(op)}", f"Allows {key}.", allow=[key]))
            sets.append(PermSet(f"{service}:deny-{kebab(op)}", f"Denies {key}.", deny=[key]))
        for name, var in data.get("folders", {}).items():
            sets.append(PermSet(f"{service}:scope-{name}", f"Allows {var} and the entries directly in it.",
                                allow_paths=[var, var + "/*"]))
            sets.append(PermSet(f"{service}:scope-{name}-recursive", f"Allows {var} and everything below it.",
                                allow_paths=[var, var + "/**"]))
            sets.append(PermSet(f"{service}:deny-{name}", f"Denies {var} and everything below it.",
                                deny_paths=[var, var + "/**"]))
        ids = [s.identifier for s in sets]
        if len(set(ids)) != len(ids):
            raise ConfigError(f"{where}: two permissions share a name")
        catalogue[service] = (ops, sets)
    index = {s.identifier: s for _, sets in catalogue.values() for s in sets}
    for s in index.values():
        for inc in s.includes:
            if inc not in index:
                raise ConfigError(f"{s.identifier}: includes unknown permission {inc}")
    return catalogue, index


def resolve_permission(index, identifier, stack=()):
    """(allowed keys, denied keys, allowed paths, denied paths), in order, without repeats."""
    if identifier in stack:
        raise ConfigError("permission cycle: " + " -> ".join(stack + (identifier,)))
    s = index.get(identifier)
    if s is None:
        raise ConfigError(f"unknown permission {identifier}")
    parts = (list(s.allow), list(s.deny), list(s.allow_paths), list(s.deny_paths))
    for inc in s.includes:
        for mine, theirs in zip(parts, resolve_permission(index, inc, stack + (identifier,))):
            mine.extend(theirs)
    return tuple(list(dict.fromkeys(p)) for p in parts)


def resolve_grants(folder, index):
    """The allowed and denied tables: key -> list of grants (windows, webviews, local, remote)."""
    allowed, denied = {}, {}
    files = sorted(pathlib.Path(folder).glob("*.json"))
    if not files:
        raise ConfigError(f"{folder}: no grant")
    for path in files:
        data = load_json(path)
        where = str(path)
        known = {"identifier", "description", "windows", "webviews", "local", "remote", "permissions"}
        unknown = set(data) - known
        if unknown:
            raise ConfigError(f"{where}: unknown member {sorted(unknown)[0]}")
        for member in ("windows", "webviews", "remote", "permissions"):
            check_kind(f"{where}: {member}", "list_str", data.get(member, []))
        check_kind(f"{where}: local", "bool", data.get("local", False))
        windows, webviews = data.get("windows", []), data.get("webviews", [])
        if not windows and not webviews:
            raise ConfigError(f"{where}: a grant names no window and no web view")
        origins = ([(True, "")] if data.get("local") else []) + [(False, r) for r in data.get("remote", [])]
        if not origins:
            raise ConfigError(f"{where}: a grant names no origin")
        for identifier in data.get("permissions", []):
            try:
                allow, deny, allow_paths, deny_paths = resolve_permission(index, identifier)
            except ConfigError as e:
                raise ConfigError(f"{where}: {e}")
            if allow_paths or deny_paths:
                raise ConfigError(f"{where}: {identifier} carries path patterns; scoped grants are not supported")
            for table, keys in ((allowed, allow), (denied, deny)):
                for key in keys:
                    for local, remote in origins:
                        table.setdefault(key, []).append((windows, webviews, local, remote))
    return allowed, denied


# ------------------------------------------------------------- emitting ---

def cpp_lit(text):
    """A C++ string literal (for std::string_view rows)."""
    return cpp_str(text)[len("std::string("):-1]


def cpp_list(where, items):
    """A list as one literal, items separated by line feeds."""
    for item in items:
        if not item or "\n" in item:
            raise ConfigError(f"{where}: empty item or line feed in {item!r}")
    return cpp_lit("\n".join(items))


# The catalogue and the tables are large: they go out as constant rows that a
# loop turns into the window shell's types, which compiles in a moment where
# the same values written statement by statement took minutes.
def emit_catalogue_rows(out, catalogue):
    names = []
    for i, (service, (ops, sets)) in enumerate(catalogue.items()):
        name = f"kSets{i}"
        names.append((service, ops, name))
        out.open(f"constexpr SetRow {name}[] = {{")
        for s in sets:
            lists = ", ".join(cpp_list(s.identifier, getattr(s, m))
                              for m in ("allow", "deny", "includes", "allow_paths", "deny_paths"))
            out(f"{{{cpp_lit(s.identifier)}, {cpp_lit(s.description)}, {lists}}},")
        out.close("};")
    out.open("constexpr ServiceRow kCatalogue[] = {")
    for service, ops, name in names:
        out(f"{{{cpp_lit(service)}, {cpp_list(service, ops)}, {name}}},")
    out.close("};")


def emit_grant_rows(out, name, table):
    rows = [(key, g) for key in sorted(table) for g in table[key]]
    out.open(f"constexpr std::array<GrantRow, {len(rows)}> {name} = {{{{")
    for key, (windows, webviews, local, remote) in rows:
        out(f"{{{cpp_lit(key)}, {cpp_list(key, windows)}, {cpp_list(key, webviews)}, {cpp_bool(local)}, "
            f"{cpp_lit(remote)}}},")
    out.close("}};")


ROWS = """\
// Lists are texts whose items are separated by line feeds.
struct SetRow {
    std::string_view identifier, description, allow, deny, includes, allow_paths, deny_paths;
};
struct ServiceRow {
    std::string_view service, operations;
    std::span<const SetRow> sets;
};
struct GrantRow {
    std::string_view key, windows, webviews;
    bool local;
    std::string_view remote_pattern;
};

std::vector<std::string> items(std::string_view list) {
    std::vector<std::string> out;
    while (!list.empty()) {
        const auto end = list.find('\\n');
        out.emplace_back(list.substr(0, end));
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return out;
}

void add_grants(wshell::acl::Table& table, std::span<const GrantRow> rows) {
    for (const GrantRow& row : rows) {
        wshell::acl::Grant grant;
        grant.windows = items(row.windows);
        grant.webviews = items(row.webviews);
        grant.local = row.local;
        grant.remote_pattern = std::string(row.remote_pattern);
        grant.scope = std::nullopt;
        table[std::string(row.key)].push_back(std::move(grant));
    }
}
"""

BUILD_CATALOGUE = """\
std::vector<wshell::acl::ServiceDescription> catalogue;
catalogue.reserve(std::size(kCatalogue));
for (const ServiceRow& row : kCatalogue) {
    wshell::acl::ServiceDescription service;
    service.service = std::string(row.service);
    service.operations = items(row.operations);
    service.sets.reserve(row.sets.size());
    for (const SetRow& s : row.sets) {
        wshell::acl::PermissionSet set;
        set.identifier = std::string(s.identifier);
        set.description = std::string(s.description);
        set.allow = items(s.allow);
        set.deny = items(s.deny);
        set.includes = items(s.includes);
        set.allow_paths = items(s.allow_paths);
        set.deny_paths = items(s.deny_paths);
        service.sets.push_back(std::move(set));
    }
    catalogue.push_back(std::move(service));
}"""


HEAD = """\
// Generated by tools/gen_config.py from shell/config/; do not edit.
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/archive.h"
#include "lib/assets.h"
#include "lib/context.h"
#include "lib/icon.h"
#include "wshell/acl.h"
#include "wshell/config.h"
#include "wshell/context.h"

namespace vlt {
namespace {

// The configured texts that are parsed are fixed; one that does not parse
// stops the start-up before any window opens.
template <class T>
T parsed(std::optional<T> value, const std::string& what) {
    if (!value) throw std::runtime_error("the configured value of " + what + " does not parse");
    return std::move(*value);
}

"""


def generate(config_dir, release_endpoint, update_pubkey="", update_ca=""):
    config_dir = pathlib.Path(config_dir)
    app_path = config_dir / "app.json"
    config = load_json(app_path)
    where = str(app_path)
    if not isinstance(config, dict):
        raise ConfigError(f"{where}: expected an object")
    package = config.get("package", {})
    if not isinstance(package, dict) or set(package) - PACKAGE_KEYS:
        raise ConfigError(f"{where}: package: expected only {', '.join(sorted(PACKAGE_KEYS))}")
    for key in PACKAGE_KEYS:
        check_kind(f"{where}: package.{key}", "str", package.get(key, ""))
    services = services_block(config, release_endpoint, where, update_pubkey)
    catalogue, index = load_catalogue(config_dir / "permissions")
    allowed, denied = resolve_grants(config_dir / "capabilities", index)

    out = Out()
    out(HEAD)
    out(ROWS)
    emit_catalogue_rows(out, catalogue)
    out()
    emit_grant_rows(out, "kAllowed", allowed)
    emit_grant_rows(out, "kDenied", denied)
    out()
    out("}  // namespace")
    out()
    out("wshell::Context generated_context(const ArchiveTables& archive_tables) {")
    out.depth = 1
    out("// The configuration record.")
    out("wshell::Config config;")
    try:
        emit_block(out, "config", CONFIG, config, "config", TOP_EXTRA)
    except ConfigError as e:
        raise ConfigError(f"{where}: {e}")
    # A test program's own certificate authority for the updater; the
    # shipped program trusts the system's store only.
    if update_ca:
        out(f"config.build.update_ca_file = {cpp_str(update_ca)};")
    out("config.plugins.clear();")
    for name, value in services.items():
        out(f"config.plugins.emplace_back({cpp_str(name)}, {cpp_str(json.dumps(value, separators=(',', ':')))});")
    out()
    out("// The web archive's handle.")
    out("const Archive archive(archive_tables);")
    out()
    out("// The default window icon.")
    out("std::optional<wshell::Icon> icon = load_default_window_icon();")
    out()
    out("// The package information.")
    out("wshell::PackageInfo package;")
    out(f"package.name = {cpp_str(config.get('product_name', ''))};")
    out(f"package.version = parsed(wshell::parse_semver({cpp_str(config.get('version', ''))}), "
        f"{cpp_str('version')});")
    for key in ("description", "crate_name", "authors"):
        out(f"package.{key} = {cpp_str(package.get(key, ''))};")
    out()
    out("// The window shell's catalogue of permission descriptions.")
    for line in BUILD_CATALOGUE.splitlines():
        out(line)
    out()
    out("// The resolved permission tables, and from them the check.")
    out("wshell::acl::Resolved resolved;")
    out("add_grants(resolved.allowed, kAllowed);")
    out("add_grants(resolved.denied, kDenied);")
    out("resolved.command_scopes.clear();")
    out("resolved.global_scopes.clear();")
    out("resolved.check_app_commands = false;")
    out("resolved.catalogue = std::move(catalogue);")
    out("auto permissions = std::make_shared<const wshell::acl::Resolved>(std::move(resolved));")
    out()
    out("wshell::Context context;")
    out("context.assets = [archive, security = config.app.security](std::string_view uri) {")
    out("    return serve_asset(archive, security, uri);")
    out("};")
    out("context.config = std::move(config);")
    out("context.package = std::move(package);")
    out("context.default_window_icon = std::move(icon);")
    out("context.permissions = std::move(permissions);")
    out("return context;")
    out.depth = 0
    out("}")
    out()
    out("}  // namespace vlt")
    return out.text(), allowed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--config", required=True, help="the configuration folder (shell/config)")
    parser.add_argument("--output", help="the C++ file to write")
    parser.add_argument("--release-endpoint", default="", help="replaces the updater's configured address")
    parser.add_argument("--update-pubkey-file", default="",
                        help="a minisign public-key file whose key replaces the updater's configured one")
    parser.add_argument("--update-ca", default="", help="the only certificate authority the updater trusts")
    parser.add_argument("--list-granted", action="store_true", help="print the granted operation keys")
    args = parser.parse_args()
    try:
        pubkey = ""
        if args.update_pubkey_file:
            with open(args.update_pubkey_file, "rb") as f:
                pubkey = base64.b64encode(f.read()).decode("ascii").rstrip("=")
        text, allowed = generate(args.config, args.release_endpoint, pubkey, args.update_ca)
    except ConfigError as e:
        print(f"gen_config: {e}", file=sys.stderr)
        return 1
    if args.list_granted:
        print("\n".join(sorted(allowed)))
        return 0
    if not args.output:
        parser.error("--output is required")
    out = pathlib.Path(args.output)
    # Unchanged output keeps its time stamp, so nothing downstream rebuilds.
    if not out.exists() or out.read_text(encoding="utf-8") != text:
        out.parent.mkdir(parents=True, exist_ok=True)
        out.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
