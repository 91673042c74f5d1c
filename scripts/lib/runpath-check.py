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

import mmap
import os
import struct
import sys

PT_LOAD, PT_DYNAMIC = 1, 2
DT_NULL, DT_STRTAB, DT_RPATH, DT_RUNPATH = 0, 5, 15, 29
ET_EXEC, ET_DYN = 2, 3


def search_paths(path):
    """The (tag name, value) of each RPATH and RUNPATH of a program or shared library, or None
    for a file that is neither."""
    with open(path, "rb") as f:
        head = f.read(64)
        if len(head) < 52 or head[:4] != b"\x7fELF" or head[4] not in (1, 2) or head[5] not in (1, 2):
            return None
        # The build's programs run to hundreds of megabytes: only the pages looked at are read.
        with mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as data:
            return read_search_paths(data)


def read_search_paths(data):
    wide = data[4] == 2
    order = "<" if data[5] == 1 else ">"
    header = struct.unpack_from(order + ("HHIQQQIHHH" if wide else "HHIIIIIHHH"), data, 16)
    e_type, phoff, phentsize, phnum = header[0], header[4], header[8], header[9]
    if e_type not in (ET_EXEC, ET_DYN):
        return None
    loads, dynamic = [], None
    for index in range(phnum):
        at = phoff + index * phentsize
        if wide:
            p_type, _, offset, vaddr, _, filesz, _, _ = struct.unpack_from(order + "IIQQQQQQ", data, at)
        else:
            p_type, offset, vaddr, _, filesz, _, _, _ = struct.unpack_from(order + "IIIIIIII", data, at)
        if p_type == PT_LOAD:
            loads.append((vaddr, offset, filesz))
        elif p_type == PT_DYNAMIC:
            dynamic = (offset, filesz)
    if dynamic is None:
        return []
    entry = order + ("qQ" if wide else "iI")
    size = struct.calcsize(entry)
    tags, strtab = [], None
    for at in range(dynamic[0], dynamic[0] + dynamic[1] - size + 1, size):
        tag, value = struct.unpack_from(entry, data, at)
        if tag == DT_NULL:
            break
        if tag == DT_STRTAB:
            strtab = value
        elif tag in (DT_RPATH, DT_RUNPATH):
            tags.append(("RPATH" if tag == DT_RPATH else "RUNPATH", value))
    if not tags:
        return []
    # The string table is named by its address once loaded; the segment that holds it says where
    # that is in the file.
    base = next((offset + strtab - vaddr for vaddr, offset, filesz in loads if vaddr <= strtab < vaddr + filesz), None)
    if base is None:
        raise ValueError("its dynamic string table lies in no loaded segment")
    found = []
    for name, value in tags:
        end = data.find(b"\0", base + value)
        if end < 0:
            raise ValueError("a search path runs past the end of the file")
        found.append((name, data[base + value:end].decode("utf-8", "replace")))
    return found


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
                except (OSError, ValueError, struct.error) as error:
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
