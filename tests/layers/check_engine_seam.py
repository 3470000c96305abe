#!/usr/bin/env python3
"""Checks that only the store's engine folder knows SQLite.

Usage: check_engine_seam.py SOURCE_DIR

The store's core (store/, without store/sqlite/) and every library above it (common ui
sale receipt records admin shell) speak to the database through the store's interfaces
only: none of their C++ files may include sqlite3.h or name sqlite3 (a type, a function,
a handle). Tests, benchmarks and the engine folder store/sqlite/ may. The engine folder
must name it, or the check would be reading the wrong files.
"""
import pathlib
import re
import sys

CORE = "store"
ENGINE = pathlib.PurePosixPath("store/sqlite")
LIBRARIES = ["common", CORE, "ui", "sale", "receipt", "records", "admin", "shell"]
SUFFIXES = {".h", ".hpp", ".cpp", ".c", ".cc"}
NAME = re.compile(r"sqlite3", re.IGNORECASE)


def sources(root, folder):
    for path in sorted((root / folder).rglob("*")):
        if path.is_file() and path.suffix in SUFFIXES:
            yield path


def mentions(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    for number, line in enumerate(text.splitlines(), 1):
        if NAME.search(line):
            yield number, line.strip()


def main(args):
    if len(args) != 1:
        print(__doc__)
        return 2
    root = pathlib.Path(args[0])
    failures = []
    for library in LIBRARIES:
        files = list(sources(root, library))
        if not files:
            failures.append(f"{library}/: no C++ files found under {root}")
        for path in files:
            relative = pathlib.PurePosixPath(path.relative_to(root).as_posix())
            if ENGINE in relative.parents:
                continue
            for number, line in mentions(path):
                failures.append(f"{relative}:{number}: {line}")
    engine_files = [p for p in sources(root, str(ENGINE)) if any(mentions(p))]
    if not engine_files:
        failures.append(f"{ENGINE}/: no file names sqlite3 (is this the engine folder?)")
    if failures:
        print("FAILED: SQLite outside the store's engine folder " + str(ENGINE) + "/")
        print("\n".join(failures))
        return 1
    print(f"ok: {', '.join(LIBRARIES)} know no SQLite; {len(engine_files)} files of "
          f"{ENGINE}/ do")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
