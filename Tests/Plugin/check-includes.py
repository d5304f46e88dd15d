#!/usr/bin/env python3
"""Checks that the plug-in's C++ would build in an Unreal project as it builds here.

  check-includes.py PLUGIN_DIR ENGINE_DIR

Every #include in PLUGIN_DIR/**/*.{h,cpp} must be
  (a) one of the plug-in's own headers: resolved against Public/ or Private/ of its module, or
      against the including file's folder;
  (b) <Name>.generated.h, where <Name>.h is one of the plug-in's headers;
  (c) an engine include name: a header under ENGINE_DIR/Source/Runtime/*/Public/ (the stand-in
      mirrors the engine's include names; ENGINE_DIR/Source/StandIn is the host's, not the engine's),
      or Runtime/Launch/Resources/<name> under ENGINE_DIR/Source (the version header);
  (d) <...> one of the C++ standard library headers below (no POSIX, Linux or compiler headers).
Outside comments, the code may not use __attribute__, u"", u'', u8"" literals or extern "C".
Prints every offending line as file:line: reason; exits 1 if there was any.
"""

import glob
import os
import re
import sys

# The C++20 standard library headers, and the C library headers in their C++ form.
STANDARD_HEADERS = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
condition_variable coroutine deque exception execution filesystem format forward_list fstream
functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list
locale map memory memory_resource mutex new numbers numeric optional ostream queue random ranges
ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
stdexcept stop_token streambuf string string_view syncstream system_error thread tuple type_traits
typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg cstddef
cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:([<"])([^>"]*)[>"]|(.*))')
PREFIXES = {"u", "U", "L", "u8", "R", "uR", "UR", "LR", "u8R"}


def code_issues(text):
    """(line, reason) for each forbidden construct outside comments."""
    issues = []
    n = len(text)
    i = 0
    line = 1
    code = []  # (line, text) of code outside comments and literals, literal bodies dropped

    def run_before(pos):
        j = pos
        while j > 0 and (text[j - 1].isalnum() or text[j - 1] == "_"):
            j -= 1
        return text[j:pos]

    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif c in "\"'":
            prefix = run_before(i)
            if c == "'" and prefix[:1].isdigit():  # digit separator: 1'000
                i += 1
                continue
            literal_prefix = prefix if prefix in PREFIXES else ""
            if literal_prefix.rstrip("R") in ("u", "u8"):
                kind = "u8\"\"" if literal_prefix.startswith("u8") else f"u{c}{c}"
                issues.append((line, f"{kind} literal (char16_t/char8_t text; the engine's text is TCHAR: TEXT(\"...\"))"))
            start_line = line
            if c == '"' and literal_prefix.endswith("R"):
                open_paren = text.find("(", i)
                delimiter = ")" + text[i + 1:open_paren] + '"'
                end = text.find(delimiter, open_paren)
                end = n if end < 0 else end + len(delimiter)
            else:
                end = i + 1
                while end < n and text[end] != c and text[end] != "\n":
                    end += 2 if text[end] == "\\" else 1
                end += 1
            line += text.count("\n", i, end)
            # The body is dropped, except a "C" that may follow extern.
            body = text[i + 1:end - 1] if c == '"' and not literal_prefix else ""
            code.append((start_line, '"C"' if body == "C" else '""'))
            i = end
        else:
            j = i
            while j < n and text[j] not in "\n\"'/":
                j += 1
            if j == i:
                j = i + 1
            code.append((line, text[i:j]))
            i = j

    # Join the code back, then look for the constructs token by token.
    joined = []
    lines = []
    for ln, chunk in code:
        joined.append(chunk)
        lines.extend([ln] * len(chunk))
    flat = "".join(joined)
    for m in re.finditer(r"\b__attribute__\b", flat):
        issues.append((lines[m.start()], "__attribute__ (a GCC/Clang extension)"))
    for m in re.finditer(r'\bextern\s*"C"', flat):
        issues.append((lines[m.start()], 'extern "C" (the engine\'s modules export C++ symbols through IMPLEMENT_MODULE)'))
    return issues


def main():
    if len(sys.argv) != 3:
        print("usage: check-includes.py PLUGIN_DIR ENGINE_DIR", file=sys.stderr)
        return 2
    plugin_dir, engine_dir = (os.path.abspath(p) for p in sys.argv[1:])
    files = sorted(f for ext in ("h", "cpp") for f in glob.glob(os.path.join(plugin_dir, "**", f"*.{ext}"), recursive=True))
    if not files:
        print(f"{plugin_dir}: no .h or .cpp files")
        return 1
    module_roots = sorted({os.path.join(plugin_dir, "Source", os.path.relpath(f, os.path.join(plugin_dir, "Source")).split(os.sep)[0])
                           for f in files})
    plugin_header_names = {os.path.basename(f)[:-2] for f in files if f.endswith(".h")}
    engine_public = glob.glob(os.path.join(engine_dir, "Source", "Runtime", "*", "Public"))
    stand_in = os.path.join(engine_dir, "Source", "StandIn")

    offences = []
    for path in files:
        shown = os.path.relpath(path, os.getcwd())
        module_root = next(r for r in module_roots if path.startswith(r + os.sep))
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for number, raw in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(raw)
            if not m:
                continue
            delimiter, name = m.group(1), m.group(2)
            if delimiter is None:
                offences.append((shown, number, f"#include of a macro or malformed name: {m.group(3).strip()}"))
                continue
            candidates = [os.path.join(module_root, "Public", name), os.path.join(module_root, "Private", name),
                          os.path.join(os.path.dirname(path), name)]
            if any(os.path.isfile(c) for c in candidates):
                continue
            if name.endswith(".generated.h"):
                if os.path.basename(name)[:-len(".generated.h")] in plugin_header_names:
                    continue
                offences.append((shown, number, f"{name}: generated header of no plug-in header"))
                continue
            if any(os.path.isfile(os.path.join(p, name)) for p in engine_public):
                continue
            # The engine's build also puts Engine/Source on the path, for its version header.
            if name.startswith("Runtime/Launch/Resources/") and os.path.isfile(os.path.join(engine_dir, "Source", name)):
                continue
            if delimiter == "<" and name in STANDARD_HEADERS:
                continue
            if os.path.isfile(os.path.join(stand_in, "Public", name)):
                reason = "a header of the host's stand-in (Engine/Source/StandIn), not of the engine"
            elif delimiter == "<":
                reason = "not a C++ standard header (POSIX, platform or third-party headers are not allowed)"
            else:
                reason = "neither a plug-in header nor an engine include name"
            offences.append((shown, number, f"{delimiter}{name}{'>' if delimiter == '<' else chr(34)}: {reason}"))
        for number, reason in code_issues(text):
            offences.append((shown, number, reason))

    for shown, number, reason in sorted(offences, key=lambda o: (o[0], o[1])):
        print(f"{shown}:{number}: {reason}")
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main())
