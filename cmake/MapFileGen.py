#!/usr/bin/env python3
"""Writes a detailed text map file for a linked mingw executable.

The layout is the one TKwMapFile reads: the segment table (one line per run of code of one
compilation unit in .text), publics by name and by value (every function, demangled, as an
offset into .text) and one line-number block per unit. Offset 0 is the start of .text, so a
running module's code base (load address + RVA of .text) maps map offsets to live addresses.

Above the segment table, where the reader takes no line into a table, the map records the
build it belongs to: the image's link time stamp, size and checksum and the address of its
code section at the preferred load address ("Timestamp is 6B298AD4 (2026-12-21 20:21:32 UTC)",
"Image size is 00841000", "Checksum is 0096FF7D", "Code section at 0000000140001000"), so that
a map of another build can be told apart and addresses of a module at its preferred address
resolved without a base.

Functions come from the COFF symbol table (`objdump -t`), so every function is listed even
without debug information. A function's unit is the DWARF compilation unit whose code holds
it, else the `.file` entry that precedes it in the symbol table. Line numbers come from the
DWARF line tables (`objdump --dwarf=decodedline`) when the executable was built with -g.

usage: MapFileGen.py --objdump OBJDUMP --cxxfilt CXXFILT EXECUTABLE MAPFILE
"""

import argparse
import bisect
import datetime
import os
import re
import struct
import subprocess
import sys

SECTION_RE = re.compile(r"^\s*(\d+)\s+(\S+)\s+([0-9a-fA-F]+)\s+([0-9a-fA-F]+)\s")
SYMBOL_RE = re.compile(
    r"^\[\s*\d+\]\(sec\s+(-?\d+)\)\(fl 0x[0-9a-f]+\)\(ty\s+([0-9a-f]+)\)"
    r"\(scl\s+(\d+)\) \(nx \d+\) 0x([0-9a-f]+) (.*)$")
ROW_RE = re.compile(r"^(.*\S)\s+(\d+|-)\s+0x([0-9a-fA-F]+)(?:\s+\d+)?(?:\s+x)?\s*$")
COFF_FUNCTION_TYPE = "20"
COFF_FILE_CLASS = "103"
ENTRIES_PER_LINE = 4
ALIGNMENT_GAP = 16
MAX_LINE_NUMBER = 999999  # the line-number field is six characters wide
HEX_DATA_CHARS = set("0123456789ABCDEF: ")
PE32_PLUS_MAGIC = 0x20B


def run(tool, *args, stdin=None):
    result = subprocess.run([tool, *args], input=stdin, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"MapFileGen: {tool} failed: {result.stderr.strip()}")
    return result.stdout


def base_name(path):
    return re.split(r"[\\/]", path)[-1]


def unit_of(source):
    name = base_name(source)
    dot = name.rfind(".")
    return name[:dot] if dot > 0 else name


def text_section(objdump, exe):
    for line in run(objdump, "-h", exe).splitlines():
        m = SECTION_RE.match(line)
        if m and m.group(2) == ".text":
            return int(m.group(1)) + 1, int(m.group(4), 16), int(m.group(3), 16)
    sys.exit(f"MapFileGen: {exe} has no .text section")


def image_record(exe):
    """(time stamp, size of image, checksum, address width in hexadecimal digits) from the PE
    headers of the linked file."""
    with open(exe, "rb") as f:
        head = f.read(4096)
    pe = struct.unpack_from("<I", head, 0x3C)[0]
    if head[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"MapFileGen: {exe} is no PE image")
    stamp = struct.unpack_from("<I", head, pe + 8)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", head, optional)[0]
    size = struct.unpack_from("<I", head, optional + 56)[0]
    checksum = struct.unpack_from("<I", head, optional + 64)[0]
    return stamp, size, checksum, 16 if magic == PE32_PLUS_MAGIC else 8


def record_lines(exe, vma):
    stamp, size, checksum, width = image_record(exe)
    when = datetime.datetime.fromtimestamp(stamp, datetime.timezone.utc)
    return [f" Timestamp is {stamp:08X} ({when:%Y-%m-%d %H:%M:%S} UTC)",
            f" Image size is {size:08X}", f" Checksum is {checksum:08X}",
            f" Code section at {vma:0{width}X}", ""]


def functions(objdump, exe, section, exe_unit):
    """(offset, raw name, unit, source file) of every function symbol in .text, the unit
    taken from the `.file` entry that precedes it in the symbol table."""
    underscored = "pei-i386" in run(objdump, "-f", exe)
    source, found = exe_unit, []
    for line in run(objdump, "-t", exe).splitlines():
        m = SYMBOL_RE.match(line)
        if not m:
            continue
        sec, ty, scl, value, name = m.groups()
        if scl == COFF_FILE_CLASS:
            source = base_name(name.strip())
        elif int(sec) == section and ty == COFF_FUNCTION_TYPE:
            if underscored and name.startswith("_"):
                name = name[1:]
            found.append((int(value, 16), name, unit_of(source), source))
    found.sort(key=lambda f: f[0])
    return found


def demangle(cxxfilt, names):
    if not names:
        return []
    out = run(cxxfilt, "-n", stdin="\n".join(names) + "\n").split("\n")
    return out[:len(names)]


def line_rows(objdump, exe, vma):
    """(compilation unit's source, file, line or None at a sequence end, offset) of every
    row of the DWARF line tables."""
    rows, cu, previous = [], None, ""
    for line in run(objdump, "--dwarf=decodedline", exe).splitlines():
        if line.startswith("File name") and previous.endswith(":"):
            cu = base_name(previous[:-1])
        m = ROW_RE.match(line)
        if m and cu:
            number = None if m.group(2) == "-" else int(m.group(2))
            rows.append((cu, base_name(m.group(1)), number, int(m.group(3), 16) - vma))
        previous = line
    return rows


def cu_ranges(rows):
    """Sorted [(start, end, source)]: the code of each line sequence of a compilation unit.
    Sequences of code the linker discarded start at address 0, below .text: they are left out."""
    ranges, start = [], None
    for cu, _, number, offset in rows:
        if number is None:
            if start is not None and start >= 0 and offset > start:
                ranges.append((start, offset, cu))
            start = None
        elif start is None:
            start = offset
    ranges.sort()
    return ranges


def assign_units(funcs, ranges):
    """Debug information decides a function's unit. Without it the symbol table's `.file`
    entry does, unless that unit has debug information elsewhere: then the function comes
    from an object without a `.file` entry of its own (a library built without -g) and its
    unit is unknown (empty)."""
    starts = [r[0] for r in ranges]
    described = {unit_of(r[2]) for r in ranges}
    result = []
    for offset, name, unit, source in funcs:
        i = bisect.bisect_right(starts, offset) - 1
        if i >= 0 and offset < ranges[i][1]:
            unit, source = unit_of(ranges[i][2]), ranges[i][2]
        elif unit in described:
            unit, source = "", ""
        result.append((offset, name, unit, source))
    return result


def unit_runs(funcs, ranges):
    """Maximal runs of code of one unit: [(start offset, unit, source)]. A run ends at the
    next function of another unit, or where its unit's debug information ends and no function
    follows directly (alignment padding aside): code between there and the next function has
    no symbols and is attributed to no unit."""
    starts = {f[0] for f in funcs}
    markers = [(f[0], 0, f[2], f[3]) for f in funcs]
    markers += [(r[1], 1, "", "") for r in ranges if r[1] not in starts]
    markers.sort()
    runs = []
    for i, (offset, _, unit, source) in enumerate(markers):
        if not unit and i + 1 < len(markers) and markers[i + 1][0] - offset < ALIGNMENT_GAP:
            continue
        if not runs or runs[-1][1] != unit:
            runs.append((offset, unit, source))
    return runs


def line_entries(rows, runs, size):
    """Per unit: {offset: line}. Rows of other files (inlined headers) are left out and the
    end of each sequence gets line 0, so that addresses past a unit's code find no line."""
    starts = [r[0] for r in runs]
    entries = {}
    for _, source, number, offset in rows:
        if offset < 0 or offset > size:
            continue
        run_index = bisect.bisect_right(starts, offset - (1 if number is None else 0)) - 1
        if run_index < 0 or not runs[run_index][1]:
            continue
        _, unit, unit_source = runs[run_index]
        table = entries.setdefault(unit, {})
        if number is None:
            table.setdefault(offset, 0)
        elif source == unit_source and number <= MAX_LINE_NUMBER:
            table[offset] = number
    return entries


def block_lines(unit, source, table):
    lines = [f"Line numbers for {unit}({source}) segment .text", ""]
    items = sorted(table.items())
    for i in range(0, len(items), ENTRIES_PER_LINE):
        lines.append("".join(f"{n:6d} 0001:{o:08X}" for o, n in items[i:i + ENTRIES_PER_LINE]))
    lines.append("")
    return lines


def order_blocks(blocks):
    """Orders the blocks so that the first line containing a unit's name is its own header:
    a unit whose name occurs in another block's lines goes before that block."""
    names = list(blocks)
    must_follow = {v: set() for v in names}
    for u in names:
        hexlike = set(u) <= HEX_DATA_CHARS
        for v in names:
            if u != v and (u in blocks[v][0] or (hexlike and u in "\n".join(blocks[v][2:]))):
                must_follow[v].add(u)
    ordered, placed = [], set()
    while len(ordered) < len(names):
        ready = [n for n in names if n not in placed and must_follow[n] <= placed]
        if not ready:
            stuck = sorted(n for n in names if n not in placed)
            print("MapFileGen: warning: line numbers of units " + ", ".join(stuck) +
                  " may be looked up in another unit's block", file=sys.stderr)
            ready = stuck
        for n in ready:
            ordered.append(n)
            placed.add(n)
    return ordered


def segment_lines(runs, size):
    ends = [r[0] for r in runs[1:]] + [size]
    return [f" 0001:{start:08X} {end - start:08X} C=CODE     S=.text    G=(none)   "
            f"M={unit:<8} ACBP=A9" for (start, unit, _), end in zip(runs, ends)]


def publics(funcs, names):
    by_value = [f" 0001:{f[0]:08X}       {n}" for f, n in zip(funcs, names)]
    by_name = [line for _, line in sorted(zip(names, by_value), key=lambda p: p[0].lower())]
    return by_name, by_value


def map_text(exe, objdump, cxxfilt):
    section, vma, size = text_section(objdump, exe)
    rows = line_rows(objdump, exe, vma)
    ranges = cu_ranges(rows)
    funcs = assign_units(functions(objdump, exe, section, base_name(exe)), ranges)
    runs = unit_runs(funcs, ranges)
    entries = line_entries(rows, runs, size)
    sources = {unit: source for _, unit, source in runs if unit}
    blocks = {u: block_lines(u, sources[u], entries.get(u, {})) for u in sources}
    by_name, by_value = publics(funcs, demangle(cxxfilt, [f[1] for f in funcs]))
    lines = [""] + record_lines(exe, vma)
    lines += [" Start         Length     Name                   Class",
             f" 0001:00000000 {size:08X}H .text                   CODE", "", "",
             "Detailed map of segments", ""]
    lines += segment_lines(runs, size)
    lines += ["", "", "  Address         Publics by Name", ""] + by_name
    lines += ["", "", "  Address         Publics by Value", "", ""] + by_value + ["", ""]
    for unit in order_blocks(blocks):
        lines += blocks[unit]
    return "\r\n".join(lines) + "\r\n"


def main():
    parser = argparse.ArgumentParser(description="Write a detailed map file for a mingw executable.")
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--cxxfilt", required=True)
    parser.add_argument("executable")
    parser.add_argument("mapfile")
    args = parser.parse_args()
    text = map_text(args.executable, args.objdump, args.cxxfilt)
    data = text.encode("ascii") if text.isascii() else b"\xef\xbb\xbf" + text.encode("utf-8")
    temp = args.mapfile + ".tmp"
    with open(temp, "wb") as f:
        f.write(data)
    os.replace(temp, args.mapfile)


if __name__ == "__main__":
    main()
