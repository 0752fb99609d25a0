#!/usr/bin/env python3
"""Reads back the minidumps that test_exceptions_crash left (listed in its minidumps.txt)
with a real dump reader, minidump_stackwalk, and a reader of the dump's streams:

- the crash reason is that of the report's class (an access violation for EAccessViolation,
  the C++ throw code for the rest);
- the crashing thread's first frame lies in the module the report names, and for the host
  the map file resolves its offset (kwmapresolve) to the procedure the report names;
- the report's text stream holds exactly what the log holds.

usage: check_minidumps.py --stackwalk PATH --wine-run PATH --prefix DIR --resolver EXE
                          --exe HOST.exe --map HOST.map MANIFEST
"""
import argparse
import os
import re
import struct
import subprocess
import sys

REPORT_STREAM = 0x4B574C52
CXX_THROW = "0x20474343"


def unix_path(win, prefix):
    drive, rest = win[0].upper(), win[2:].replace("\\", "/")
    if drive == "Z":
        return rest
    return os.path.join(prefix, "drive_c") + rest


def streams(dump):
    """The dump's streams by type, as bytes."""
    signature, _version, count, directory = struct.unpack_from("<4sIII", dump, 0)
    if signature != b"MDMP":
        raise ValueError("not a minidump")
    found = {}
    for i in range(count):
        kind, size, rva = struct.unpack_from("<III", dump, directory + 12 * i)
        found[kind] = dump[rva:rva + size]
    return found


def text_section_rva(exe):
    data = open(exe, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional = struct.unpack_from("<HxxxxxxxxxxxxH", data, pe + 6)
    table = pe + 24 + optional
    for i in range(sections):
        name, _vsize, rva = struct.unpack_from("<8sII", data, table + 40 * i)
        if name.rstrip(b"\0") == b".text":
            return rva
    raise ValueError("no .text section in " + exe)


def crash_frame(stackwalk, dump_path):
    out = subprocess.run([stackwalk, "-m", dump_path], capture_output=True, text=True,
                         timeout=60, check=True).stdout
    crash = next(line.split("|") for line in out.splitlines() if line.startswith("Crash|"))
    thread = crash[3]
    frame = next(line.split("|") for line in out.splitlines()
                 if line.startswith(thread + "|0|"))
    return crash[1], frame[2], int(frame[6], 16)


def resolve(args, offset):
    base = text_section_rva(args.exe)
    out = subprocess.run([args.wine_run, "--prefix", args.prefix, args.resolver, args.map,
                          "%x" % offset, "--base", "%x" % base],
                         capture_output=True, text=True, timeout=120, check=True).stdout
    match = re.search(r"^Procedure: (.*)$", out, re.M)
    return match.group(1).strip() if match else ""


def check(args, dump_win, log_win):
    problems = []
    dump_path = unix_path(dump_win, args.prefix)
    log = open(unix_path(log_win, args.prefix), "rb").read()
    report = streams(open(dump_path, "rb").read()).get(REPORT_STREAM)
    if report != log:
        problems.append("the report stream differs from the log")
    text = log.decode("utf-8")
    reason, module, offset = crash_frame(args.stackwalk, dump_path)
    violation = "\r\nClassname: EAccessViolation \r\n" in text
    if violation != reason.startswith("EXCEPTION_ACCESS_VIOLATION") or \
            (not violation and not reason.startswith(CXX_THROW)):
        problems.append("crash reason %s for the report's class" % reason)
    host = os.path.basename(args.exe)
    in_module = re.search(r"\r\nMessage: Exception .* in module (\S+) at ", text).group(1)
    if module.lower() != in_module.lower():
        problems.append("first frame in %s, the report names %s" % (module, in_module))
    named = re.search(r"\r\nProcedure: (.*)\r\n", text)
    resolved = ""
    if module.lower() == host.lower():
        resolved = resolve(args, offset)
        if not named or resolved != named.group(1):
            problems.append("offset %x resolves to '%s', the report names '%s'"
                            % (offset, resolved, named.group(1) if named else ""))
    print("%s: %s, %s+0x%x%s%s" % (os.path.basename(dump_path), reason, module, offset,
                                   " = " + resolved if resolved else "",
                                   "" if not problems else ": " + "; ".join(problems)))
    return not problems


def main():
    parser = argparse.ArgumentParser()
    for option in ("--stackwalk", "--wine-run", "--prefix", "--resolver", "--exe", "--map"):
        parser.add_argument(option, required=True)
    parser.add_argument("manifest")
    args = parser.parse_args()
    if not os.access(args.stackwalk, os.X_OK):
        print("minidump_stackwalk not found at %s (scripts/setup installs it)" % args.stackwalk)
        return 1
    entries = [line.rstrip("\n").split("\t") for line in open(args.manifest, encoding="utf-8")
               if line.strip()]
    if not entries:
        print("no minidumps listed in " + args.manifest)
        return 1
    ok = all([check(args, dump, log) for dump, log in entries])
    print("%d minidumps read back, %s" % (len(entries), "all as reported" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
