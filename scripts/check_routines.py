#!/usr/bin/env python3
"""Every procedure of the program registers itself for the error handler's
chain of routines: its first statement is ROUTINE("NAME").

A procedure is a function definition at the start of a line whose name is
upper case (CLI_TAB, WINOPEN, MYAPPEND ...), in the sources above platform/.

    check_routines.py ROOT          lists the procedures without the marker
                                    and fails when there is any
    check_routines.py ROOT --fix    adds the marker (and the include) where
                                    it is missing
"""
import pathlib
import re
import sys

FOLDERS_SKIPPED = {"platform", "tests", "bench", "cmake", "scripts"}
INCLUDE = '#include "platform/core/callstack.h"'
NAME = re.compile(r"(?:^|[\s*&:])([A-Z][A-Z0-9_]*[A-Z0-9])\s*\(")
NOT_A_DEFINITION = re.compile(
    r"^(#|//|namespace\b|using\b|struct\b|class\b|enum\b|template\b|typedef\b|"
    r"static_assert\b|extern\b|TEST|\}|\{)")


def sources(root):
    for path in sorted(root.rglob("*.cpp")):
        rel = path.relative_to(root)
        if rel.parts[0] in FOLDERS_SKIPPED or rel.parts[0].startswith("build"):
            continue
        if path.name.endswith("_test.cpp") or "/." in str(rel):
            continue
        yield path


def head_of(line):
    """The part of a line before its parameter list, template arguments left
    out, so a return type such as std::function<bool(GOBJ&)> does not hide
    the name after it."""
    out, angles = [], 0
    for ch in line:
        if ch == "<":
            angles += 1
        elif ch == ">" and angles > 0:
            angles -= 1
        elif angles == 0:
            if ch == "(":
                break
            out.append(ch)
    return "".join(out)


def procedures(lines):
    """(name, index of the line holding the opening brace, one-liner) of each
    procedure definition."""
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line or line[0].isspace() or NOT_A_DEFINITION.match(line):
            i += 1
            continue
        head = head_of(line)
        m = NAME.search(head + "(")
        if not m or "=" in head:
            i += 1
            continue
        # Follow the signature to its brace; a semicolon first means a
        # declaration or a variable.
        depth, j, found = 0, i, None
        while j < len(lines) and j < i + 12:
            text = lines[j].split("//")[0]
            for ch in text:
                if ch == "(":
                    depth += 1
                elif ch == ")":
                    depth -= 1
                elif ch == ";" and depth == 0:
                    found = "decl"
                    break
                elif ch == "{" and depth == 0:
                    found = "def"
                    break
            if found:
                break
            j += 1
        if found == "def":
            brace_line = lines[j].split("//")[0].rstrip()
            yield m.group(1), j, not brace_line.endswith("{")
            i = j + 1
        else:
            i = j + 1 if found else i + 1


def marked(lines, brace):
    for k in range(brace + 1, min(brace + 4, len(lines))):
        if lines[k].strip():
            return lines[k].strip().startswith("ROUTINE(")
    return False


def fix(path, lines):
    out = list(lines)
    changed = False
    # Bottom up, so earlier line numbers stay valid.
    for name, brace, one_liner in reversed(list(procedures(lines))):
        if one_liner:
            head, _, rest = out[brace].partition("{")
            body = rest.rstrip()
            assert body.endswith("}"), (path, name)
            body = body[:-1].strip()
            new = [head.rstrip() + " {", f'  ROUTINE("{name}");']
            if body:
                new.append("  " + body)
            new.append("}")
            out[brace:brace + 1] = new
            changed = True
        elif not marked(out, brace):
            out.insert(brace + 1, f'  ROUTINE("{name}");')
            changed = True
    if changed and INCLUDE not in out:
        last = max(k for k, l in enumerate(out) if l.startswith("#include"))
        out.insert(last + 1, INCLUDE)
    return out, changed


def main():
    root = pathlib.Path(sys.argv[1])
    fixing = "--fix" in sys.argv[2:]
    missing = []
    for path in sources(root):
        lines = path.read_text(encoding="utf-8").split("\n")
        if fixing:
            out, changed = fix(path, lines)
            if changed:
                path.write_text("\n".join(out), encoding="utf-8")
                print(f"marked {path.relative_to(root)}")
            continue
        for name, brace, one_liner in procedures(lines):
            if one_liner or not marked(lines, brace):
                missing.append(f"{path.relative_to(root)}:{brace + 1}: {name}")
    if missing:
        print("procedures without ROUTINE(\"NAME\") as their first statement "
              "(scripts/check_routines.py . --fix adds it):")
        print("\n".join(missing))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
