#!/usr/bin/env python3
"""Compiles the plug-in's sources as an Unreal project would build them, with clang.

UE 5.0 projects treat MSVC's shadowing warnings (C4456-C4459) as errors, so every source of the
plug-in is compiled with -Wshadow-all -Werror on top of our own warnings, as C++17, once for each
engine version given (the stand-in's ENGINE_MINOR_VERSION): the forms a later version deprecates
fail there as they would warn in that engine.

    check-engine-compile.py BUILD_DIR PLUGIN_DIR --minor 0 --minor 7

The compile commands come from BUILD_DIR/compile_commands.json (the default build writes it), so
the include paths and definitions are those our build uses. Exit status 1 on any failure.
"""
import argparse
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# GCC's own flags, which clang does not know (the sanitizer builds add the second).
GCC_ONLY = {"-fno-gnu-unique", "-Wno-maybe-uninitialized"}


def plugin_commands(build_dir, plugin_dir):
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = json.load(f)
    plugin_dir = os.path.realpath(plugin_dir)
    generated = os.path.realpath(os.path.join(build_dir, "Plugins", "VIRDA2LiveLink"))
    out = []
    for entry in entries:
        source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not (source.startswith(plugin_dir + os.sep) or source.startswith(generated + os.sep)):
            continue
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        out.append((entry["directory"], source, args))
    return out


def clang_args(args, source, minor):
    kept = []
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD", source) or arg in GCC_ONLY or arg.startswith("-std="):
            continue
        if os.path.realpath(arg) == source:
            continue
        if arg.endswith("ccache"):
            continue
        kept.append(arg)
    # The first argument may be the compiler behind a launcher (ccache): drop whichever it is.
    kept = [a for a in kept if not a.endswith(("c++", "g++", "clang++"))]
    return ["clang++", "-std=c++17", "-fsyntax-only", "-Wshadow-all", "-Werror", f"-DSTANDIN_ENGINE_MINOR_VERSION={minor}"] + kept + [source]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("plugin_dir")
    parser.add_argument("--minor", type=int, action="append", required=True, help="engine minor version to compile as (repeatable)")
    options = parser.parse_args()

    commands = plugin_commands(options.build_dir, options.plugin_dir)
    if not commands:
        print("no plug-in sources in compile_commands.json; build the default preset first", file=sys.stderr)
        return 1

    def run(job):
        minor, (directory, source, args) = job
        result = subprocess.run(clang_args(args, source, minor), cwd=directory, capture_output=True, text=True)
        return minor, source, result.returncode, result.stderr

    jobs = [(minor, command) for minor in options.minor for command in commands]
    failures = 0
    with ThreadPoolExecutor(max_workers=max(1, min(2, os.cpu_count() or 1))) as pool:
        for minor, source, code, stderr in pool.map(run, jobs):
            if code != 0:
                failures += 1
                print(f"FAILED as 5.{minor}: {source}\n{stderr}", file=sys.stderr)
    print(f"{len(jobs) - failures} of {len(jobs)} compiles clean ({len(commands)} sources as 5.{', 5.'.join(map(str, options.minor))})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
