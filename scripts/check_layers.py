#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Draws the include graph between the tree's production folders and checks it.

The folders, bottom first:
  the public headers (include/corvane);
  the module's layers: module/platform, core, config, models, raster,
    commands, page, interface;
  the libraries hosts link beside the module: decoder, then host;
  the programs: programs/<program>, one folder each.
Every #include of one of our headers is an arrow from the including file's
folder to the folder that holds the header: "core/job_context.h" into
module/core, "corvane/host/settings.h" into host (its public headers),
"model_tables.h", which each build finds on its include path, into
module/models, and a bare "file.h" into the including file's own folder
when it lies there. Each folder may include only the folders below it (a
program includes no other program), and the arrows may form no cycle.
Prints the graph; exits 1 with the offending includes when a rule is
broken, 2 when the sources cannot be read.

    scripts/check_layers.py [--root DIR] [--dot]
"""
import argparse
import collections
import pathlib
import re
import sys

MODULE_LAYERS = ["platform", "core", "config", "models", "raster", "commands", "page",
                 "interface"]
LIBRARIES = ["decoder", "host", "subprocess", "page_sources"]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


class Tree:
    """The production folders of a source tree, each with its rank: a folder
    may include only folders of a lower rank. The programs share one rank,
    so that none includes another."""

    def __init__(self, root):
        self.root = root
        self.folders = {}  # name -> path
        self.rank = {}
        self.folders["include"] = root / "include" / "corvane"
        self.rank["include"] = 0
        for i, layer in enumerate(MODULE_LAYERS, start=1):
            self.folders[layer] = root / "module" / layer
            self.rank[layer] = i
        for i, library in enumerate(LIBRARIES, start=len(MODULE_LAYERS) + 1):
            self.folders[library] = root / library
            self.rank[library] = i
        programs = root / "programs"
        program_rank = len(MODULE_LAYERS) + len(LIBRARIES) + 1
        for path in sorted(programs.iterdir()) if programs.is_dir() else []:
            if path.is_dir():
                self.folders[f"programs/{path.name}"] = path
                self.rank[f"programs/{path.name}"] = program_rank
        for name, path in self.folders.items():
            if not path.is_dir():
                raise OSError(f"no folder {path} (for {name})")
        if program_rank not in self.rank.values():
            raise OSError(f"no program folders in {programs}")
        self.order = sorted(self.folders, key=lambda name: (self.rank[name], name))
        # Where a public header "corvane/..." lies: the module's own, the
        # decoder's or the host library's include folder.
        self.public = [("include", root / "include"), ("decoder", root / "decoder" / "include"),
                       ("host", root / "host" / "include")]

    def sources(self, folder):
        for path in sorted(self.folders[folder].rglob("*")):
            if path.suffix in SOURCE_SUFFIXES and path.is_file():
                yield path

    def target_of(self, name, including):
        """The folder holding the header an include names, or None when it is
        not one of ours."""
        if name == "model_tables.h":
            return "models"
        if "/" not in name:
            return self.folder_of(including) if (including.parent / name).is_file() else None
        first, rest = name.split("/", 1)
        if first == "corvane":
            for folder, base in self.public:
                if (base / name).is_file():
                    return folder
            return None
        if first in MODULE_LAYERS or first in LIBRARIES:
            return first
        if f"programs/{first}" in self.folders:
            return f"programs/{first}"
        return None

    def folder_of(self, path):
        for name, folder in self.folders.items():
            if folder == path or folder in path.parents:
                # The innermost folder that holds the file.
                best = name
                for other, base in self.folders.items():
                    if base in path.parents and len(base.parts) > len(self.folders[best].parts):
                        best = other
                return best
        return None


def folder_graph(tree):
    edges = collections.defaultdict(list)  # (from, to) -> [file]
    for folder in tree.order:
        for path in tree.sources(folder):
            if tree.folder_of(path) != folder:
                continue
            for name in INCLUDE.findall(path.read_text(encoding="utf-8")):
                target = tree.target_of(name, path)
                if target is not None and target != folder:
                    edges[(folder, target)].append(str(path.relative_to(tree.root)))
    return edges


def find_cycle(tree, edges):
    """A cycle among the folders, as a list of folders, or None."""
    graph = collections.defaultdict(set)
    for source, target in edges:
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

    for node in tree.order:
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
        tree = Tree(args.root.resolve())
        edges = folder_graph(tree)
    except (OSError, UnicodeDecodeError) as error:
        print(f"check_layers: cannot read the sources: {error}", file=sys.stderr)
        return 2

    order = sorted(edges.items(),
                   key=lambda e: (-tree.rank[e[0][0]], e[0][0], -tree.rank[e[0][1]], e[0][1]))
    if args.dot:
        print("digraph layers {")
        for (source, target), files in order:
            print(f'  "{source}" -> "{target}"; // {len(files)} files')
        print("}")
    else:
        for (source, target), files in order:
            print(f"{source} -> {target}  ({len(files)} files)")

    broken = False
    cycle = find_cycle(tree, edges)
    if cycle:
        print("check_layers: the folders include each other: " + " -> ".join(cycle),
              file=sys.stderr)
        broken = True
    for (source, target), files in sorted(edges.items()):
        if tree.rank[target] >= tree.rank[source]:
            where = "beside" if tree.rank[target] == tree.rank[source] else "above"
            print(f"check_layers: {source}/ includes {target}/, which lies {where} it, in: "
                  + ", ".join(files) + ". Move the shared part down, or the file up.",
                  file=sys.stderr)
            broken = True
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
