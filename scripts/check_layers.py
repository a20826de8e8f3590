#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Draws the include graph between the module's folders and checks it.

Every #include "folder/file" in the module's sources (platform, core,
config, models, raster, commands, page, interface) is an arrow from the
including file's folder to the included one's; "model_tables.h", which each build finds on
its include path, is an arrow into models/. The arrows between layers must
form no cycle, and each layer may include only the layers below it. A
build's data (models/) and the code that reads it (config/) form one
layer. Prints the graph; exits 1 with the offending includes when a rule
is broken, 2 when the sources cannot be read.

    scripts/check_layers.py [--root DIR] [--dot]
"""
import argparse
import collections
import pathlib
import re
import sys

# Bottom first. A folder may include the folders of its own layer and of
# the layers before it.
LAYERS = [["platform"], ["core"], ["config", "models"], ["raster"], ["commands"], ["page"],
          ["interface"]]
FOLDERS = [folder for layer in LAYERS for folder in layer]
LAYER_OF = {folder: i for i, layer in enumerate(LAYERS) for folder in layer}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def included_folder(name):
    if name == "model_tables.h":
        return "models"
    return name.split("/", 1)[0] if "/" in name else None


def folder_graph(root):
    edges = collections.defaultdict(list)  # (from, to) -> [file]
    for folder in FOLDERS:
        if not (root / folder).is_dir():
            raise OSError(f"no folder {root / folder}")
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".hpp", ".inc"):
                continue
            for name in INCLUDE.findall(path.read_text(encoding="utf-8")):
                target = included_folder(name)
                if target in LAYER_OF and target != folder:
                    edges[(folder, target)].append(str(path.relative_to(root)))
    return edges


def find_cycle(edges):
    """A cycle among the layers, as a list of folders, or None."""
    graph = collections.defaultdict(set)
    for source, target in edges:
        if LAYER_OF[source] != LAYER_OF[target]:
            graph[source].add(target)
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(graph[node]):
            if state.get(nxt) == "open":
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        state[node] = "done"
        stack.pop()
        return None

    for node in FOLDERS:
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=pathlib.Path(__file__).resolve().parent.parent,
                        type=pathlib.Path, help="the source tree (default: this script's)")
    parser.add_argument("--dot", action="store_true", help="print the graph in Graphviz form")
    args = parser.parse_args()
    try:
        edges = folder_graph(args.root)
    except OSError as error:
        print(f"check_layers: cannot read the sources: {error}", file=sys.stderr)
        return 2

    if args.dot:
        print("digraph layers {")
        for (source, target), files in sorted(edges.items()):
            print(f'  "{source}" -> "{target}"; // {len(files)} files')
        print("}")
    else:
        order = sorted(edges.items(),
                       key=lambda e: (FOLDERS.index(e[0][0]), FOLDERS.index(e[0][1])))
        for (source, target), files in order:
            print(f"{source} -> {target}  ({len(files)} files)")

    broken = False
    cycle = find_cycle(edges)
    if cycle:
        print("check_layers: the folders include each other: " + " -> ".join(cycle),
              file=sys.stderr)
        broken = True
    for (source, target), files in sorted(edges.items()):
        if LAYER_OF[target] > LAYER_OF[source]:
            print(f"check_layers: {source}/ includes {target}/, which lies above it, in: "
                  + ", ".join(files) + ". Move the shared part down, or the file up.",
                  file=sys.stderr)
            broken = True
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
