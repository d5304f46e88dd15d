#!/usr/bin/env python3
"""Finds locals and parameters of static member functions named like a data member of their class.

MSVC warns there (C4458, an error in UE 5.0 projects) and clang and GCC do not, since a static
member function cannot reach the members anyway; so this reads the plug-in's code with libclang
(python3-clang) and reports each such name.

    check-static-member-names.py BUILD_DIR PLUGIN_DIR
    check-static-member-names.py --self-test

The compile commands come from BUILD_DIR/compile_commands.json. Exit status 1 when a name is found.
"""
import argparse
import json
import os
import shlex
import sys
import tempfile

try:
    import clang.cindex as ci
except ImportError:
    # Debian installs the bindings for its own Python; another interpreter may run this.
    sys.path.append("/usr/lib/python3/dist-packages")
try:
    import clang.cindex as ci
except ImportError:
    print("needs libclang's Python bindings: apt-get install python3-clang-14", file=sys.stderr)
    sys.exit(2)

for candidate in ("/usr/lib/llvm-14/lib/libclang.so.1", "/usr/lib/llvm-14/lib/libclang-14.so.1"):
    if os.path.exists(candidate):
        ci.Config.set_library_file(candidate)
        break


def data_member_names(record, seen=None):
    """The data members of a class and of its bases, by name."""
    seen = seen if seen is not None else set()
    if record is None or record.hash in seen:
        return set()
    seen.add(record.hash)
    names = set()
    for child in record.get_children():
        if child.kind in (ci.CursorKind.FIELD_DECL, ci.CursorKind.VAR_DECL):
            names.add(child.spelling)
        elif child.kind == ci.CursorKind.CXX_BASE_SPECIFIER:
            base = child.type.get_declaration()
            definition = base.get_definition() if base is not None else None
            names |= data_member_names(definition, seen)
    return names


def declared_names(function):
    """Every parameter and local declared in a function, lambdas inside it included."""
    out = []
    stack = list(function.get_children())
    while stack:
        node = stack.pop()
        if node.kind in (ci.CursorKind.PARM_DECL, ci.CursorKind.VAR_DECL) and node.spelling:
            out.append(node)
        stack.extend(node.get_children())
    return out


def findings_in(translation_unit, inside):
    found = []
    stack = [translation_unit.cursor]
    while stack:
        node = stack.pop()
        location = node.location.file.name if node.location.file else None
        if location and not os.path.realpath(location).startswith(inside):
            continue
        if node.kind == ci.CursorKind.CXX_METHOD and node.is_static_method() and node.is_definition():
            members = data_member_names(node.semantic_parent.get_definition() or node.semantic_parent)
            for declared in declared_names(node):
                if declared.spelling in members:
                    where = f"{declared.location.file.name}:{declared.location.line}:{declared.location.column}"
                    found.append(f"{where}: '{declared.spelling}' in static {node.semantic_parent.spelling}::{node.spelling} "
                                 f"hides the member of that name")
        stack.extend(node.get_children())
    return found


def parse(index, source, args, directory):
    kept = []
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD", "-fno-gnu-unique", "-Wno-maybe-uninitialized") or arg.startswith("-std=") or arg.endswith(("c++", "g++", "ccache")):
            continue
        if os.path.realpath(os.path.join(directory, arg)) == source:
            continue
        kept.append(arg)
    cwd = os.getcwd()
    os.chdir(directory)
    try:
        return index.parse(source, args=["-std=c++17", "-xc++"] + kept)
    finally:
        os.chdir(cwd)


def check(build_dir, plugin_dir):
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = json.load(f)
    inside = os.path.realpath(plugin_dir) + os.sep
    index = ci.Index.create()
    findings = set()
    sources = 0
    for entry in entries:
        source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not source.startswith(inside):
            continue
        sources += 1
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        unit = parse(index, source, args, entry["directory"])
        errors = [d for d in unit.diagnostics if d.severity >= ci.Diagnostic.Error]
        if errors:
            print(f"{source}: does not parse: {errors[0]}", file=sys.stderr)
            return None, sources
        findings |= set(findings_in(unit, inside))
    return sorted(findings), sources


def self_test():
    # A hidden member, one inherited from a base, one in a lambda, and what must not be reported.
    code = """
struct FBase { int Inherited = 0; };
struct FSubnet : FBase {
    int Address = 0;
    int Prefix = 0;
    static bool Parse(int Text, FSubnet& Out) { int Address = Text; Out.Address = Address; return true; }
    static int FromBase(int Inherited) { return Inherited; }
    static int InLambda() { auto F = [](int Prefix) { return Prefix; }; return F(1); }
    static int Fine(int Other) { int Local = Other; return Local; }
    int NotStatic(int Value) { return Value; }
};
"""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "Subnet.cpp")
        with open(path, "w") as f:
            f.write(code)
        with open(os.path.join(folder, "compile_commands.json"), "w") as f:
            json.dump([{"directory": folder, "file": path, "command": f"c++ -c {path}"}], f)
        findings, _ = check(folder, folder)
    names = sorted(line.split("'")[1] for line in findings or [])
    if names != ["Address", "Inherited", "Prefix"]:
        print(f"self-test failed: found {names}, expected Address, Inherited and Prefix", file=sys.stderr)
        return 1
    print("self-test: the three hidden members found, nothing else")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir", nargs="?")
    parser.add_argument("plugin_dir", nargs="?")
    parser.add_argument("--self-test", action="store_true")
    options = parser.parse_args()
    if options.self_test:
        return self_test()
    findings, sources = check(options.build_dir, options.plugin_dir)
    if findings is None:
        return 1
    if sources == 0:
        print("no plug-in sources in compile_commands.json; build the default preset first", file=sys.stderr)
        return 1
    for line in findings:
        print(line, file=sys.stderr)
    print(f"{sources} sources read, {len(findings)} hidden members")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
