#!/usr/bin/env python3
"""Snippets the engine refuses to compile must not compile against the stand-in either.

Each snippet in SNIPPET_DIR is compiled twice, as the plug-in is (C++17, warnings as errors):
with -DMUST_COMPILE it must compile, so the snippet itself is sound; without, it must fail, with
an error matching the snippet's "// expect:" pattern, so it fails for the reason it was written
for. A "// minor: N" line compiles it as engine version 5.N (ENGINE_MINOR_VERSION); each snippet
names the reference page (and version) it was written from in a "// page:" line.

    check-must-not-compile.py COMPILER SNIPPET_DIR INCLUDE_DIR...
"""
import glob
import os
import re
import subprocess
import sys


def header_value(text, key):
    match = re.search(rf"^// {key}: (.+)$", text, re.MULTILINE)
    return match.group(1).strip() if match else None


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    compiler, snippet_dir, includes = sys.argv[1], sys.argv[2], sys.argv[3:]
    snippets = sorted(glob.glob(os.path.join(snippet_dir, "*.cpp")))
    if not snippets:
        print(f"no snippets in {snippet_dir}", file=sys.stderr)
        return 1
    failures = 0
    for snippet in snippets:
        with open(snippet) as f:
            text = f.read()
        name = os.path.basename(snippet)
        expect, page = header_value(text, "expect"), header_value(text, "page")
        if not expect or not page:
            print(f"{name}: needs '// page:' and '// expect:' lines")
            failures += 1
            continue
        minor = header_value(text, "minor") or "0"
        command = [compiler, "-std=c++17", "-fsyntax-only", "-Wall", "-Wextra", "-Werror", f"-DSTANDIN_ENGINE_MINOR_VERSION={minor}"]
        command += [f"-I{d}" for d in includes] + [snippet]
        control = subprocess.run(command + ["-DMUST_COMPILE"], capture_output=True, text=True)
        refused = subprocess.run(command, capture_output=True, text=True)
        if control.returncode != 0:
            print(f"{name}: the MUST_COMPILE form does not compile as 5.{minor}:\n{control.stderr}")
            failures += 1
        elif refused.returncode == 0:
            print(f"{name}: compiles as 5.{minor}, but the engine refuses it ({page})")
            failures += 1
        elif not re.search(expect, refused.stderr):
            print(f"{name}: refused as 5.{minor}, but not with an error matching '{expect}':\n{refused.stderr}")
            failures += 1
        else:
            print(f"{name}: refused as 5.{minor}, as the engine refuses it")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
