#!/usr/bin/env python3
"""Checks that the window libraries use each other in one direction only.

Usage: check_layers.py NAME=LIBRARY.a ...   (in the intended order, lowest first)

A library may use the symbols of the libraries before it in the list, never of one
after it: otherwise two libraries need each other (a circle) or the order is wrong.
Only strong definitions count (functions, data, vtables of one library); inline and
template code that every user instantiates for itself is no dependency.
"""
import subprocess
import sys


def symbols(archive):
    out = subprocess.run(["nm", "--format=posix", archive], check=True,
                         capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or parts[0].endswith(":") or line.endswith(":"):
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind in "TDBRG":
            defined.add(name)
    return defined, undefined - defined


def main(args):
    layers = []
    for arg in args:
        name, _, path = arg.partition("=")
        layers.append((name, path))
    table = {name: symbols(path) for name, path in layers}
    owner = {}
    for name, (defined, _) in table.items():
        for sym in defined:
            owner.setdefault(sym, name)
    position = {name: i for i, (name, _) in enumerate(layers)}
    needs = {}
    for name, (_, undefined) in table.items():
        for sym in undefined:
            other = owner.get(sym)
            if other and other != name:
                needs.setdefault((name, other), []).append(sym)
    failures = []
    for (user, used), syms in sorted(needs.items()):
        if position[used] > position[user]:
            both = " (they need each other)" if (used, user) in needs else ""
            example = ", ".join(sorted(syms)[:3])
            failures.append(f"{user} uses {used}, which comes after it{both}: "
                            f"{len(syms)} symbols, e.g. {example}")
    for (user, used), syms in sorted(needs.items()):
        print(f"{user} -> {used}: {len(syms)} symbols")
    if failures:
        print("\n".join(["FAILED: the window libraries are not in one direction"] + failures))
        return 1
    print("ok: " + " -> ".join(name for name, _ in layers))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
