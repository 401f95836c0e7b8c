#!/usr/bin/python3
"""Checks the layer contract of DEVELOPERS.md against the sources.

The table between the "layers: begin" and "layers: end" marks of DEVELOPERS.md names, for each
layer, the layers it builds on; a layer may use those and, through them, everything below them.
This script fails on every `#include "..."` under src/ and every link of a project library in
src/*/CMakeLists.txt that the table does not allow, printing the file, the line and the rule.

    check_layers.py [SOURCE_ROOT]
"""

import re
import sys
from pathlib import Path

TABLE_BEGIN = "<!-- layers: begin -->"
TABLE_END = "<!-- layers: end -->"
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".in"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
LINK_CALL = re.compile(r"\b(orv_library|target_link_libraries)\s*\(([^)]*)\)", re.S)
PROJECT_LIBRARY = re.compile(r"\borv_([a-z]+)\w*")


class ContractError(Exception):
    """The table itself is unusable (missing, unknown layer, cycle)."""


def read_table(developers_md):
    """Returns {layer: [layers it builds on]} in table order."""
    text = developers_md.read_text(encoding="utf-8")
    if TABLE_BEGIN not in text or TABLE_END not in text:
        raise ContractError(f"{developers_md}: no layer table between {TABLE_BEGIN} and {TABLE_END}")
    block = text.split(TABLE_BEGIN, 1)[1].split(TABLE_END, 1)[0]
    table = {}
    for line in block.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 2 or cells[0] in ("", "layer") or set(cells[0]) <= set("-: "):
            continue
        table[cells[0]] = [d.strip() for d in cells[1].split(",") if d.strip()]
    for layer, deps in table.items():
        for dep in deps:
            if dep not in table:
                raise ContractError(f"layer table: {layer} builds on {dep}, which is no layer")
    return table


def allowed_layers(table):
    """Returns {layer: set of layers it may use}, itself included; refuses cycles."""
    allowed = {}

    def visit(layer, path):
        if layer in path:
            raise ContractError("layer table: cycle " + " -> ".join(path + [layer]))
        if layer not in allowed:
            reach = {layer}
            for dep in table[layer]:
                reach |= visit(dep, path + [layer])
            allowed[layer] = reach
        return allowed[layer]

    for layer in table:
        visit(layer, [])
    return allowed


def layer_folders(root, table):
    """Returns {layer: folder}: src/<layer>, or <layer> at the top for libraries outside src/."""
    folders = {}
    for layer in table:
        for folder in (root / "src" / layer, root / layer):
            if folder.is_dir():
                folders[layer] = folder
                break
    return folders


def rule_text(layer, table):
    deps = ", ".join(table[layer]) or "nothing"
    return f"{layer} builds on {deps}"


def include_layer(include, source, folders):
    """The layer an include names: its first folder, or the folder that holds a plain name."""
    first = include.split("/", 1)[0]
    if "/" in include:
        return first if first in folders or not (source.parent / include).exists() else None
    if (source.parent / include).exists():
        return None  # beside the including file: same layer
    owners = [layer for layer, folder in folders.items() if (folder / include).exists()]
    return owners[0] if len(owners) == 1 else ""


def check(root):
    """Returns the list of violations (texts) of the tree at root."""
    root = Path(root)
    table = read_table(root / "DEVELOPERS.md")
    allowed = allowed_layers(table)
    folders = layer_folders(root, table)
    problems = []

    for folder in sorted(p for p in (root / "src").iterdir() if p.is_dir()):
        if folder.name not in table:
            problems.append(f"{folder.relative_to(root)}: folder is no layer of the table")

    for layer, folder in folders.items():
        if folder.parent != root / "src":
            continue
        for source in sorted(folder.rglob("*")):
            if source.suffix not in SOURCE_SUFFIXES or not source.is_file():
                continue
            where = source.relative_to(root)
            lines = source.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                include = match.group(1)
                used = include_layer(include, source, folders)
                if used is None:
                    continue
                if used == "" or used not in table:
                    problems.append(f'{where}:{number}: "{include}" names no layer; '
                                    "write it as layer/file.h")
                elif used not in allowed[layer]:
                    problems.append(f'{where}:{number}: "{include}" is in {used}, but '
                                    f"{rule_text(layer, table)}")

        cmake = folder / "CMakeLists.txt"
        if cmake.is_file():
            text = cmake.read_text(encoding="utf-8")
            for call in LINK_CALL.finditer(text):
                args = call.group(2).split()
                if call.group(1) == "orv_library":
                    args = args[args.index("DEPS") + 1:] if "DEPS" in args else []
                else:
                    args = args[1:]
                for arg in args:
                    match = PROJECT_LIBRARY.fullmatch(arg)
                    if not match:
                        continue
                    used = match.group(1)
                    number = text.count("\n", 0, call.start()) + 1
                    where = cmake.relative_to(root)
                    if used not in table:
                        problems.append(f"{where}:{number}: links {arg}, which is no layer")
                    elif used not in allowed[layer]:
                        problems.append(f"{where}:{number}: links {arg} of {used}, but "
                                        f"{rule_text(layer, table)}")
    return problems


def main(argv):
    root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parents[2]
    try:
        problems = check(root)
    except ContractError as error:
        print(error)
        return 2
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) or link(s) break the layer table of DEVELOPERS.md")
        return 1
    print("every include and link under src/ keeps the layer table of DEVELOPERS.md")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
