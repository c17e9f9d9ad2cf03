#!/usr/bin/env python3
"""Fails on a `co_await` of a temporary in the C++ sources.

GCC 12 destroys the temporaries of a `co_await` expression twice, so a coroutine awaits a
named task or future (`QCoro::Task<T> t = f(); co_await t;`), never the result of a call
(`co_await f();`, `co_await obj.f();`, `co_await qCoro(obj, &Obj::signal);` - that one is
a task too - or a braced temporary). Each such place is printed as file:line and the run
fails.

    scripts/check-coroutines.py [FILE_OR_FOLDER ...]

Without arguments it reads app/, host/, tools/ and tests/ under the repository. Comments,
string and character literals are not read. The callees in ALLOWED return a reference to
a named object, not a temporary, and may be awaited.
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_FOLDERS = ("app", "host", "tools", "tests")
EXTENSIONS = (".cpp", ".h", ".hpp", ".cc", ".cxx")
SKIPPED_FOLDERS = {"node_modules", ".git"}

# callees whose result is a reference to what they are given (no temporary is made)
ALLOWED = {"std::move", "std::as_const", "qAsConst"}

IDENTIFIER = re.compile(r"[A-Za-z_]\w*")


def blank_comments_and_literals(text):
    """The text with comments and literals replaced by spaces (line breaks kept)."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren] if open_paren >= 0 else ""
            end = text.find(")" + delimiter + '"', open_paren + 1) if open_paren >= 0 else -1
            end = n if end < 0 else end + len(delimiter) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c in "\"'":
            # a digit separator (1'000) is no character literal
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            end = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        else:
            out.append(c)
            i += 1
    return "".join(out)


def skip_space(text, i):
    while i < len(text) and text[i].isspace():
        i += 1
    return i


def skip_balanced(text, i, opening, closing):
    """The index after the bracket group that starts at text[i], or -1."""
    depth = 0
    while i < len(text):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
        elif opening == "<" and text[i] in ";{}":
            return -1  # a comparison, not template arguments
        i += 1
    return -1


def awaited_temporary(text, i):
    """The callee awaited at text[i:] (just after `co_await`) when the operand makes a
    temporary, else None."""
    i = skip_space(text, i)
    if i < len(text) and text[i] == "[":
        return "a lambda"
    name = ""
    while True:
        i = skip_space(text, i)
        m = IDENTIFIER.match(text, i)
        if not m:
            return None  # a parenthesised or dereferenced operand: not judged
        name += m.group(0)
        i = m.end()
        while True:
            i = skip_space(text, i)
            if i < len(text) and text[i] == "<":
                after = skip_balanced(text, i, "<", ">")
                if after > 0 and skip_space(text, after) < len(text) and text[skip_space(text, after)] in "({":
                    i = skip_space(text, after)
            if i < len(text) and text[i] in "({":
                callee = re.sub(r"\s+", "", name)
                if callee in ALLOWED:
                    return None
                return callee + ("(...)" if text[i] == "(" else "{...}")
            if i < len(text) and text[i] == "[":
                i = skip_balanced(text, i, "[", "]")
                if i < 0:
                    return None
                name += "[]"
                continue
            break
        if text.startswith("::", i):
            name += "::"
            i += 2
        elif i < len(text) and text[i] == ".":
            name += "."
            i += 1
        elif text.startswith("->", i):
            name += "->"
            i += 2
        else:
            return None  # a named object


def check_text(text):
    """(line, callee) for each awaited temporary in the source text."""
    code = blank_comments_and_literals(text)
    found = []
    for m in re.finditer(r"\bco_await\b", code):
        callee = awaited_temporary(code, m.end())
        if callee:
            found.append((code.count("\n", 0, m.start()) + 1, callee))
    return found


def source_files(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for folder, subfolders, files in os.walk(path):
            subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS)
            for name in sorted(files):
                if name.endswith(EXTENSIONS):
                    yield os.path.join(folder, name)


def main(argv):
    paths = argv[1:] or [os.path.join(ROOT, d) for d in DEFAULT_FOLDERS if os.path.isdir(os.path.join(ROOT, d))]
    bad = 0
    files = 0
    for path in source_files(paths):
        files += 1
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for line, callee in check_text(text):
            shown = os.path.relpath(path, ROOT) if os.path.abspath(path).startswith(ROOT + os.sep) else path
            print(f"{shown}:{line}: co_await of a temporary ({callee}): name the task first "
                  f"(auto task = ...; co_await task;)", file=sys.stderr)
            bad += 1
    if bad:
        print(f"check-coroutines: {bad} co_await of a temporary", file=sys.stderr)
        return 1
    print(f"check-coroutines: {files} files, every co_await awaits a named task")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
