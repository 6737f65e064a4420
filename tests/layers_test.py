#!/usr/bin/env python3
"""Checks every include of the layers' sources against the layer table of the README (Layout).

A source may include headers of its own layer and of the layers it may use (and what those may
use); inside the toolkit no display/ or draw/ source includes a widgets/ header; X11 headers are
seen only by display/, draw/ and the widget-base sources, and by no header outside display/ and
draw/; ODBC headers are included only in db/. Each breach is printed as FILE:LINE: reason, and the
exit status is 1 when there is any.

Usage: layers_test.py [SOURCE_ROOT]
       layers_test.py --planted [SOURCE_ROOT]   checks that includes planted in a copy of the
                                                 sources are each reported, at their line
"""

import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# The widget base: the widget class, forms and popups create and manage the X windows.
WIDGET_BASE = {"widgets/gfxwidget.cpp", "widgets/gfxform.cpp", "widgets/popupwindow.cpp"}
X11_FOLDERS = {"display", "draw"}
ODBC_HEADERS = {"sql.h", "sqlext.h", "sqltypes.h", "sqlucode.h", "odbcinst.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# A row of the layer table: | layer | `folder/`, `folder/` | layer, layer |  ("nothing" for none)
TABLE_ROW = re.compile(r"^\|\s*(\w+)\s*\|((?:\s*`\w+/`,?)+)\s*\|\s*([\w, ]+?)\s*\|$")


def read_layer_table(root):
    """Folder -> layer, and layer -> the layers it may use directly, from the README's table."""
    layer_of_folder, may_use = {}, {}
    for line in (root / "README.md").read_text(encoding="utf-8").splitlines():
        m = TABLE_ROW.match(line)
        if not m:
            continue
        for folder in re.findall(r"`(\w+)/`", m.group(2)):
            layer_of_folder[folder] = m.group(1)
        uses = m.group(3)
        may_use[m.group(1)] = set() if uses == "nothing" else {u.strip() for u in uses.split(",")}
    return layer_of_folder, may_use


def read_includes(path):
    """(line number, quoted or angled, name) of each include of the file."""
    result = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        m = INCLUDE.match(line)
        if m:
            result.append((number, m.group(1) == '"', m.group(2)))
    return result


def folder_of(name):
    return name.split("/", 1)[0]


class Tree:
    """The layers' sources under the root, with their includes, and the layer table."""

    def __init__(self, root):
        self.layer_of_folder, self.may_use = read_layer_table(root)
        self.files = {}
        for folder in self.layer_of_folder:
            for path in sorted((root / folder).rglob("*")):
                if path.suffix in (".cpp", ".h"):
                    self.files[path.relative_to(root).as_posix()] = read_includes(path)
        self._sees_x11 = {}

    def reachable(self, layer):
        """The layer itself and every layer it may use, directly or through another."""
        seen, todo = {layer}, [layer]
        while todo:
            for used in self.may_use.get(todo.pop(), ()):
                if used not in seen:
                    seen.add(used)
                    todo.append(used)
        return seen

    def sees_x11(self, name, stack=()):
        """Whether the project file includes an X11 header, directly or through other headers."""
        if name not in self._sees_x11:
            found = False
            for _, quoted, header in self.files.get(name, []):
                if not quoted and header.startswith("X11/"):
                    found = True
                elif quoted and header not in stack and self.sees_x11(header, stack + (name,)):
                    found = True
            self._sees_x11[name] = found
        return self._sees_x11[name]

    def project_include_breach(self, name, header):
        """The reason the quoted include breaks the table, or None."""
        layer = self.layer_of_folder[folder_of(name)]
        target = self.layer_of_folder.get(folder_of(header))
        if target is None:
            return f'"{header}" belongs to no layer'
        if target not in self.reachable(layer):
            return f'{layer} may not use {target} ("{header}")'
        if folder_of(name) in X11_FOLDERS and folder_of(header) == "widgets":
            return f'display/ and draw/ include no widgets/ header ("{header}")'
        if not x11_allowed(name) and self.sees_x11(header):
            return f'"{header}" brings X11 headers, which only display/, draw/ and the ' \
                   "widget-base sources see"
        return None

    def breaches(self, name):
        found = []
        for number, quoted, header in self.files[name]:
            if quoted:
                reason = self.project_include_breach(name, header)
            elif header.startswith("X11/") and not x11_allowed(name):
                reason = f"<{header}>: X11 headers only in display/, draw/ and the widget-base sources"
            elif header in ODBC_HEADERS and folder_of(name) != "db":
                reason = f"<{header}>: ODBC headers only in db/"
            else:
                reason = None
            if reason:
                found.append(f"{name}:{number}: {reason}")
        return found


def x11_allowed(name):
    return folder_of(name) in X11_FOLDERS or (name.endswith(".cpp") and name in WIDGET_BASE)


def check(root):
    """Prints every breach under the root; the exit status."""
    tree = Tree(root)
    if not tree.files or not tree.may_use:
        print(f"layers: no layer table or no sources under {root}")
        return 1
    breaches = [b for name in sorted(tree.files) for b in tree.breaches(name)]
    for breach in breaches:
        print(breach)
    print(f"layers: {len(tree.files)} files checked, {len(breaches)} includes break the table")
    return 1 if breaches else 0


# Includes planted at the top of a copy of a source, and the report each must give.
PLANTED = [
    ("core/halt.cpp", '#include "db/odbcconn.h"', 'core may not use db ("db/odbcconn.h")'),
    ("db/odbctext.cpp", '#include "draw/gfxfont.h"', 'db may not use toolkit ("draw/gfxfont.h")'),
    ("draw/gfxcanvas.cpp", '#include "widgets/wgedit.h"',
     'display/ and draw/ include no widgets/ header ("widgets/wgedit.h")'),
    ("dialogs/gfxdialogs.cpp", '#include "grids/wggrid.h"',
     'dialogs may not use grids ("grids/wggrid.h")'),
    ("widgets/wgedit.cpp", "#include <X11/Xlib.h>",
     "<X11/Xlib.h>: X11 headers only in display/, draw/ and the widget-base sources"),
    ("app/main.cpp", "#include <sql.h>", "<sql.h>: ODBC headers only in db/"),
]


def check_planted(root):
    """Plants each include in its own copy of the sources and checks that it alone is reported."""
    failures = 0
    for name, include, reason in PLANTED:
        with tempfile.TemporaryDirectory() as work:
            copy = Path(work)
            shutil.copy(root / "README.md", copy / "README.md")
            for folder in read_layer_table(root)[0]:
                shutil.copytree(root / folder, copy / folder)
            planted = copy / name
            planted.write_text(include + "\n" + planted.read_text(encoding="utf-8"), encoding="utf-8")
            run = subprocess.run([sys.executable, __file__, str(copy)], capture_output=True, text=True)
            reported = [line for line in run.stdout.splitlines() if line.startswith(f"{name}:1: ")]
            if run.returncode != 1 or reported != [f"{name}:1: {reason}"]:
                failures += 1
                print(f"planted in {name}: {include}\n  expected: {name}:1: {reason}\n"
                      f"  got (status {run.returncode}):\n{run.stdout}")
    print(f"layers: {len(PLANTED)} planted includes, {failures} not reported as expected")
    return 1 if failures else 0


def main():
    args = sys.argv[1:]
    planted = args[:1] == ["--planted"]
    if planted:
        args = args[1:]
    root = Path(args[0] if args else Path(__file__).resolve().parent.parent)
    return check_planted(root) if planted else check(root)


if __name__ == "__main__":
    sys.exit(main())
