#!/usr/bin/env python3
"""Fails when a program or shared library under the given folders searches its libraries in a
folder that depends on where it is started: an empty, "." or relative RUNPATH or RPATH entry,
which the loader takes relative to the current folder. Only absolute folders and folders starting
at $ORIGIN (the file's own folder) pass.

    runpath-check.py <folder>...

Each file that breaks the rule is named with its entry on stderr; the exit status is 1 if any
does, 2 if a folder is missing. Links are not followed: the file they lead to is checked where it
lies, if it lies under a folder given.
"""

import os
import re
import struct
import subprocess
import sys

ET_EXEC, ET_DYN = 2, 3
SEARCH_PATH = re.compile(r"\((RPATH|RUNPATH)\)\s+Library r(?:un)?path: \[(.*)\]$")


def search_paths(path):
    """The (tag name, value) of each RPATH and RUNPATH of a program or shared library, or None
    for a file that is neither (objects, archives and other files are passed over unread)."""
    with open(path, "rb") as f:
        head = f.read(18)
    if len(head) < 18 or head[:4] != b"\x7fELF" or head[5] not in (1, 2):
        return None
    (e_type,) = struct.unpack_from("<H" if head[5] == 1 else ">H", head, 16)
    if e_type not in (ET_EXEC, ET_DYN):
        return None
    shown = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True, errors="replace")
    # readelf says what it could not read on stderr, but ends with 0 for some of it (a cut file).
    if shown.returncode != 0 or "Error:" in shown.stderr:
        raise ValueError(shown.stderr.strip().replace("\n", "; ") or f"readelf ended with {shown.returncode}")
    return [match.groups() for match in map(SEARCH_PATH.search, shown.stdout.splitlines()) if match]


def fault(entry):
    """Why an entry makes the search depend on the current folder, or None."""
    if entry.startswith("/"):
        return None
    for origin in ("$ORIGIN", "${ORIGIN}"):
        if entry == origin or entry.startswith(origin + "/"):
            return None
    if entry == "":
        return "an empty entry (the current folder)"
    if entry == ".":
        return "the entry '.' (the current folder)"
    return f"the relative entry '{entry}' (from the current folder)"


def main(folders):
    if not folders:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    checked, faults = 0, 0
    for folder in folders:
        if not os.path.isdir(folder):
            print(f"runpath-check: no folder {folder}", file=sys.stderr)
            return 2
        for parent, _, names in os.walk(folder):
            for name in sorted(names):
                path = os.path.join(parent, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                try:
                    paths = search_paths(path)
                except (OSError, ValueError) as error:
                    print(f"runpath-check: {path}: cannot read its dynamic section: {error}", file=sys.stderr)
                    faults += 1
                    continue
                if paths is None:
                    continue
                checked += 1
                for tag, value in paths:
                    for entry in value.split(":"):
                        why = fault(entry)
                        if why:
                            print(f"runpath-check: {path}: {tag} [{value}] has {why}", file=sys.stderr)
                            faults += 1
    if faults:
        print(f"runpath-check: {faults} search path entries of the {checked} programs and libraries under "
              f"{' '.join(folders)} depend on the current folder", file=sys.stderr)
        return 1
    print(f"runpath-check: the {checked} programs and libraries under {' '.join(folders)} search only absolute "
          "folders and their own")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
