#!/usr/bin/env python3
"""Checks the floors from the includes: usage: check-floors.py [ROOT]

Every source folder is a floor, or a room of one (platform/host/terminal),
and a file may include only its own floor and the floors below it. The
server's folders are floors of their own inside server/ (SERVER_FLOORS).
Fails, naming the files, on an include that runs upward or sideways, on a
cycle of folders, and on headers that include each other.
"""
import os
import re
import sys

# Bottom to top; floors of one rank stand side by side and use neither.
FLOORS = {
    "platform": 0,
    "console": 1,
    "equation": 2,
    "theory": 3,
    "exercises": 4, "game": 4,
    "shell": 5, "reset": 5,
    "report": 6,
    "server": 7,
    "apps": 8,
}
# Inside server/, bottom to top: the store knows no HTTP, the transport no
# pupil or teacher, and the route table (server/ itself) stands on them all.
SERVER_FLOORS = {
    "server/oidc": 0,
    "server/store": 1,
    "server/http": 2,
    "server/replay": 3,
    "server/pupil": 4, "server/teacher": 4,
    "server": 5,
}
# Not floors: what tests the floors, and what is built for the page.
OUTSIDE = {"tests", "bench", "build", "web", "scripts", "docs", "man", "packaging", "share", "cmake"}
# The hosts beside each other: none includes another.
HOSTS = {"platform/host/terminal", "platform/host/window", "platform/host/web", "platform/host/journal"}
# Kept on purpose, each until the change named goes in.
ALLOWED = {
    # The score file's lock in the browser is the page's own, taken through
    # the bridge; the build picks this file only for the page.
    ("platform/record_file_lock_web.cpp", "platform/host/web/web_bridge.h"),
}
SOURCE = re.compile(r"\.(cpp|h)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder(path):
    """The folder a file counts in: the machine and its host interface are one."""
    d = os.path.dirname(path)
    return "platform" if d == "platform/host" else d


def server_floor(path):
    """The server's folder a file counts in; None when it is on none."""
    d = os.path.dirname(path)
    while d and d not in SERVER_FLOORS:
        if d == "server/tests":
            return None
        d = os.path.dirname(d)
    return d or None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    files = {}
    for top in sorted(os.listdir(root)):
        if top.startswith(".") or top in OUTSIDE or not os.path.isdir(os.path.join(root, top)):
            continue
        for d, dirs, names in os.walk(os.path.join(root, top)):
            dirs[:] = [x for x in dirs if not x.startswith(".") and x != "node_modules"]
            for name in names:
                if SOURCE.search(name):
                    rel = os.path.relpath(os.path.join(d, name), root).replace(os.sep, "/")
                    with open(os.path.join(d, name), encoding="utf-8", errors="replace") as f:
                        files[rel] = f.read()
    problems = []
    includes = {}  # file -> files of the tree it includes
    for path, text in files.items():
        found = []
        for name in INCLUDE.findall(text):
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name)).replace(os.sep, "/")
            target = name if name in files else beside if beside in files else None
            if target is not None and (path, target) not in ALLOWED:
                found.append(target)
        includes[path] = found

    edges = {}  # folder -> {folder: an include that makes the edge}
    for path, targets in sorted(includes.items()):
        top = path.split("/")[0]
        if top not in FLOORS:
            problems.append(f"{path}: {top}/ is on no floor (add it to FLOORS)")
            continue
        for target in targets:
            to = target.split("/")[0]
            if to not in FLOORS:
                continue
            if FLOORS[to] > FLOORS[top]:
                problems.append(f"{path} includes {target}: {to}/ is above {top}/")
            elif FLOORS[to] == FLOORS[top] and to != top:
                problems.append(f"{path} includes {target}: {to}/ stands beside {top}/")
            a, b = folder(path), folder(target)
            if top == "server" and to == "server":
                sa, sb = server_floor(path), server_floor(target)
                if sa is None:
                    problems.append(f"{path}: {os.path.dirname(path)}/ is on no floor (add it to SERVER_FLOORS)")
                elif sb is not None and SERVER_FLOORS[sb] > SERVER_FLOORS[sa]:
                    problems.append(f"{path} includes {target}: {sb}/ is above {sa}/")
                elif sb is not None and SERVER_FLOORS[sb] == SERVER_FLOORS[sa] and sa != sb:
                    problems.append(f"{path} includes {target}: {sb}/ stands beside {sa}/")
            if a in HOSTS and b in HOSTS and a != b:
                problems.append(f"{path} includes {target}: one host includes another")
            if a != b:
                edges.setdefault(a, {}).setdefault(b, f"{path} includes {target}")

    # Cycles of folders, each reported once by the folders on it.
    seen, cycles = {}, set()

    def visit(node, trail):
        seen[node] = "open"
        for nxt in sorted(edges.get(node, {})):
            if seen.get(nxt) == "open":
                path = trail + [node]
                loop = path[path.index(nxt):]
                key = tuple(sorted(set(loop)))
                if key not in cycles:
                    cycles.add(key)
                    ring = loop + [nxt]
                    why = "; ".join(edges[ring[i]][ring[i + 1]] for i in range(len(ring) - 1))
                    problems.append(f"folders in a cycle: {' -> '.join(ring)} ({why})")
            elif nxt not in seen:
                visit(nxt, trail + [node])
        seen[node] = "done"

    for node in sorted(edges):
        if node not in seen:
            visit(node, [])

    for path, targets in sorted(includes.items()):
        for target in targets:
            if path.endswith(".h") and path < target and path in includes.get(target, []):
                problems.append(f"{path} and {target} include each other")

    for line in problems:
        print(line)
    if problems:
        return 1
    print(f"floors: {len(files)} files, no include upward, sideways or in a cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
