#!/usr/bin/env python3
"""Fails when a source folder includes a folder that is not below it.

The layers and what each may include stand in LAYERS; a folder reaches the layers below the
ones it names as well. Any include of another folder outside that set, and any loop between
folders, is reported with the file and line that make it. Usage: check-layers.py [SRC_DIR]
"""
import os
import re
import sys

# Each layer with the layers it is built on (docs/architecture.md).
LAYERS = {
    "text": [],
    "host": ["text"],
    "win": ["text"],
    "fb": ["text"],
    "vat": [],
    "records": ["vat"],
    "data": ["records", "vat", "fb", "host"],
    "widgets": ["win"],
    "app": ["data", "widgets"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/')


def below(layer, seen=None):
    seen = set() if seen is None else seen
    for lower in LAYERS.get(layer, []):
        if lower not in seen:
            seen.add(lower)
            below(lower, seen)
    return seen


def includes(src):
    """(folder, included folder, file, line number) of every include across folders."""
    for folder in sorted(os.listdir(src)):
        top = os.path.join(src, folder)
        if not os.path.isdir(top):
            continue
        for root, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) != folder and os.path.isdir(os.path.join(src, m.group(1))):
                            yield folder, m.group(1), os.path.relpath(path, src), number


def find_loop(edges):
    """A loop between folders as a list of folders, or None."""
    state = {}

    def visit(node, path):
        state[node] = 1
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                return path[path.index(nxt):] + [nxt] if nxt in path else [node, nxt]
            if nxt not in state:
                found = visit(nxt, path + [nxt])
                if found:
                    return found
        state[node] = 2
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    problems = []
    edges = {}
    for folder, target, path, number in includes(src):
        edges.setdefault(folder, set()).add(target)
        if folder not in LAYERS:
            problems.append(f"{path}:{number}: folder '{folder}' is no known layer")
        elif target not in below(folder):
            problems.append(f"{path}:{number}: '{folder}' may not include '{target}'")
    loop = find_loop(edges)
    if loop:
        problems.append("loop between folders: " + " -> ".join(loop))
    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"layers hold: {sum(len(v) for v in edges.values())} folder dependencies, no loop")
    return 0


if __name__ == "__main__":
    sys.exit(main())
