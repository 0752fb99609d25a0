#!/usr/bin/env python3
"""Writes a C++ source that uses every class, struct and enumeration declared at namespace
scope in the headers under INCLUDE_DIR, through kwlog/KwLog.h alone.

    public-interface.py INCLUDE_DIR OUT.cpp

INCLUDE_DIR is an installed package's include/kwlog. Each class gets a using-declaration
and, unless it is a template, a check that its definition is complete; each enumeration a
using-declaration. A header that KwLog.h leaves out then fails to compile. Prints how many
names of how many headers the source uses."""

import pathlib
import re
import sys

TOKEN = re.compile(r"[A-Za-z_]\w*|::|\[\[|\]\]|\S")
COMMENT_OR_LITERAL = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"|"(?:\\.|[^"\\\n])*"'
    r"|'(?:\\.|[^'\\\n])*'",
    re.S,
)
DIRECTIVE = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.M)


def tokens(text):
    text = COMMENT_OR_LITERAL.sub(lambda m: " " if m.group(0)[0] == "/" else '""', text)
    return TOKEN.findall(DIRECTIVE.sub("", text))


def skip_balanced(toks, i, open_, close):
    """Index just past the bracket that closes toks[i] (an opening bracket)."""
    depth = 0
    while i < len(toks):
        if toks[i] == open_:
            depth += 1
        elif toks[i] == close:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def declared_names(text):
    """(qualified name, kind) of each class, struct, union and enumeration defined at
    namespace scope; kind is "class", "template" or "enum"."""
    toks = tokens(text)
    scopes = []  # a namespace name, "" for an anonymous one, or None for any other brace
    found = []
    template = False
    i = 0
    while i < len(toks):
        t = toks[i]
        at_namespace_scope = all(s for s in scopes)
        if t == "template" and i + 1 < len(toks) and toks[i + 1] == "<":
            i = skip_balanced(toks, i + 1, "<", ">")
            template = True
            continue
        if t == "namespace":
            j = i + 1
            names = []
            while j < len(toks) and toks[j] not in ("{", ";", "="):
                if toks[j] != "::":
                    names.append(toks[j])
                j += 1
            if j < len(toks) and toks[j] == "{":
                scopes.append("::".join(names) if names else "")
                i = j + 1
                continue
            i = j
            continue
        if t in ("class", "struct", "union", "enum"):
            kind = "enum" if t == "enum" else ("template" if template else "class")
            j = i + 1
            if t == "enum" and j < len(toks) and toks[j] in ("class", "struct"):
                j += 1
            while j < len(toks) and toks[j] == "[[":
                j = skip_balanced(toks, j, "[[", "]]")
            name = toks[j] if j < len(toks) and re.match(r"[A-Za-z_]", toks[j]) else None
            k = j + 1 if name else j
            while k < len(toks) and toks[k] == "final":
                k += 1
            defines = k < len(toks) and toks[k] in ("{", ":")
            if defines:
                while k < len(toks) and toks[k] not in ("{", ";"):
                    k += 1
                if k < len(toks) and toks[k] == "{":
                    if name and at_namespace_scope:
                        found.append(("::".join(scopes + [name]), kind))
                    scopes.append(None)
                    template = False
                    i = k + 1
                    continue
            i = k
            continue
        if t == "{":
            scopes.append(None)
            template = False
        elif t == "}":
            if scopes:
                scopes.pop()
        elif t == ";":
            template = False
        i += 1
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: public-interface.py INCLUDE_DIR OUT.cpp")
    root = pathlib.Path(sys.argv[1])
    headers = sorted(p for p in root.rglob("*.h") if p.relative_to(root) != pathlib.Path("KwLog.h"))
    lines = [
        "// Written by public-interface.py: every class and enumeration of the installed",
        "// headers, used through kwlog/KwLog.h alone.",
        '#include "kwlog/KwLog.h"',
    ]
    count = 0
    for n, header in enumerate(headers):
        names = declared_names(header.read_text(encoding="utf-8"))
        if not names:
            continue
        lines += ["", f"// {header.relative_to(root).as_posix()}", f"namespace use{n} {{"]
        for name, kind in names:
            lines.append(f"using ::{name};")
            if kind == "class":
                lines.append(f"static_assert(sizeof(::{name}) > 0);")
        lines.append(f"}}  // namespace use{n}")
        count += len(names)
    pathlib.Path(sys.argv[2]).write_text("\n".join(lines) + "\n", encoding="utf-8")
    print(f"public-interface: {count} names of {len(headers)} headers")


if __name__ == "__main__":
    main()
