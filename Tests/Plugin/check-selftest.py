#!/usr/bin/env python3
"""Shows that the plug-in checks catch what they are for: each case breaks a copy of the plug-in's
descriptor or build rules, or writes one offending line into a small fixture module, and expects
the check to fail with its one-line reason; the untouched copies and the clean fixture must pass.

  check-selftest.py PLUGIN_DIR ENGINE_DIR VERSION
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
failures = []


def run(script, *args, cwd=None):
    done = subprocess.run([sys.executable, os.path.join(HERE, script), *args], capture_output=True, text=True, cwd=cwd)
    return done.returncode, done.stdout


def expect(name, result, fails, text=None):
    code, out = result
    if fails and (code != 1 or (text and text not in out)):
        failures.append(f"{name}: expected a failure mentioning {text!r}, got status {code}: {out.strip()!r}")
    elif not fails and code != 0:
        failures.append(f"{name}: expected a pass, got status {code}: {out.strip()!r}")


# (name, file, old, new, expected text); old="" appends.
DESCRIPTOR_CASES = [
    ("trailing comma", "uplugin", '"Enabled": true\n\t\t}\n\t]', '"Enabled": true\n\t\t},\n\t]', "not strict JSON"),
    ("duplicate key", "uplugin", '"FileVersion": 3,', '"FileVersion": 3,\n\t"FileVersion": 3,', "duplicate key"),
    ("file version 2", "uplugin", '"FileVersion": 3', '"FileVersion": 2', "FileVersion is 2"),
    ("version name", "uplugin", '"VersionName": "', '"VersionName": "0.', "VersionName is"),
    ("runtime module", "uplugin", '"Type": "Editor"', '"Type": "Runtime"', "Type 'Runtime'"),
    ("wrong module name", "uplugin", '"Name": "VIRDA2LiveLink"', '"Name": "VIRDA2"', "named 'VIRDA2'"),
    ("second module", "uplugin", '"Modules": [', '"Modules": [\n\t\t{ "Name": "Other", "Type": "Editor", "LoadingPhase": "Default" },', "exactly one module"),
    ("lens plug-in off", "uplugin", '"Name": "LiveLinkLens",\n\t\t\t"Enabled": true', '"Name": "LiveLinkLens",\n\t\t\t"Enabled": false', "LiveLinkLens is not"),
    ("enabled as text", "uplugin", '"Name": "LiveLink",\n\t\t\t"Enabled": true', '"Name": "LiveLink",\n\t\t\t"Enabled": "true"', "LiveLink is not"),
    ("no live link", "uplugin", '"Name": "LiveLink",', '"Name": "LiveLinkX",', "does not list LiveLink"),
    ("syntax error", "rules", "PCHUsage = PCHUsageMode.UseExplicitOrSharedPCHs;", "PCHUsage = PCHUsageMode.UseExplicitOrSharedPCHs", "does not compile"),
    ("unknown member", "rules", "PCHUsage = ", "bNoSuchSetting = true;\n\t\tPCHUsage = ", "does not compile"),
    ("pch unset", "rules", "PCHUsage = PCHUsageMode.UseExplicitOrSharedPCHs;", "", "PCHUsage is not set"),
    ("standard set", "rules", "PCHUsage = ", "CppStandard = CppStandardVersion.Cpp20;\n\t\tPCHUsage = ", "CppStandard is set"),
    ("class name", "rules", "class VIRDA2LiveLink : ModuleRules\n{\n\tpublic VIRDA2LiveLink(",
     "class VIRDA2Module : ModuleRules\n{\n\tpublic VIRDA2Module(", "exactly one rules class"),
    ("unknown module", "rules", '"Slate",', '"Slate",\n\t\t\t"UnrealEd",', "names UnrealEd"),
    ("both lists", "rules", '"Slate",', '"Slate",\n\t\t\t"CoreUObject",', "CoreUObject is in both"),
    ("no core", "rules", '"Core",\n', "", "lacks Core"),
]


def check_descriptor_cases(plugin_dir, engine_dir, version, scratch):
    copy = os.path.join(scratch, "VIRDA2LiveLink")
    paths = {"uplugin": os.path.join(copy, "VIRDA2LiveLink.uplugin"),
             "rules": os.path.join(copy, "Source", "VIRDA2LiveLink", "VIRDA2LiveLink.Build.cs")}
    args = (copy, engine_dir, version, os.path.join(scratch, "rules"))
    shutil.copytree(plugin_dir, copy)
    expect("descriptor: untouched copy", run("check-descriptor.py", *args), fails=False)
    for name, which, old, new, text in DESCRIPTOR_CASES:
        with open(paths[which]) as f:
            original = f.read()
        if old not in original:
            failures.append(f"descriptor: {name}: the case no longer applies ({old!r} not found)")
            continue
        with open(paths[which], "w") as f:
            f.write(original.replace(old, new, 1))
        expect(f"descriptor: {name}", run("check-descriptor.py", *args), fails=True, text=text)
        with open(paths[which], "w") as f:
            f.write(original)
    os.remove(paths["rules"])
    expect("descriptor: no rules file", run("check-descriptor.py", *args), fails=True, text="missing")


CLEAN_SOURCE = '''#include "Widget.h"
#include "Nested/Helper.h"
#include "Helper.h"
#include "Widget.generated.h"
#include "Containers/Array.h"
#include <vector>
#include <cstdint>
// extern "C" and __attribute__ in a comment, u"text" too
/* u8"block comment" */
const char* Menu = "menu\\"u\\" extern \\"C\\"";
const auto Raw = R"x(u"raw" extern "C")x";
const int Thousand = 1'000;
const wchar_t* Wide = L"wide";
'''

INCLUDE_CASES = [
    ("posix socket header", '#include <sys/socket.h>', "not a C++ standard header"),
    ("unistd", '#include <unistd.h>', "not a C++ standard header"),
    ("host stand-in header", '#include "StandIn/LocalAdapters.h"', "host's stand-in"),
    ("unknown header", '#include "Missing.h"', "neither a plug-in header nor an engine include name"),
    ("stray generated header", '#include "Missing.generated.h"', "generated header of no plug-in header"),
    ("macro include", '#include SOME_HEADER', "macro"),
    ("u16 string", 'const char16_t* T = u"text";', 'u"" literal'),
    ("u16 character", "const char16_t C = u'x';", "u'' literal"),
    ("u8 string", 'const char8_t* T = u8"text";', 'u8"" literal'),
    ("extern C", 'extern "C" void Entry();', 'extern "C"'),
    ("attribute", 'void Entry() __attribute__((visibility("default")));', "__attribute__"),
]


def check_include_cases(engine_dir, scratch):
    module = os.path.join(scratch, "Fixture", "Source", "Fixture")
    for folder, name, text in (("Public", "Widget.h", "#pragma once\n"),
                               ("Private/Nested", "Helper.h", "#pragma once\n"),
                               ("Private", "Widget.cpp", CLEAN_SOURCE)):
        os.makedirs(os.path.join(module, folder), exist_ok=True)
        with open(os.path.join(module, folder, name), "w") as f:
            f.write(text)
    # Helper.h beside the including file, for the "relative to the including file" rule.
    shutil.copy(os.path.join(module, "Private", "Nested", "Helper.h"), os.path.join(module, "Private", "Helper.h"))
    fixture = os.path.join(scratch, "Fixture")
    expect("includes: clean fixture", run("check-includes.py", fixture, engine_dir), fails=False)
    target = os.path.join(module, "Private", "Widget.cpp")
    for name, line, text in INCLUDE_CASES:
        with open(target, "w") as f:
            f.write(CLEAN_SOURCE + line + "\n")
        code, out = run("check-includes.py", fixture, engine_dir)
        where = f"Widget.cpp:{CLEAN_SOURCE.count(chr(10)) + 1}:"
        if code != 1 or not re.search(re.escape(where) + ".*" + re.escape(text), out) or len(out.splitlines()) != 1:
            failures.append(f"includes: {name}: expected one line '{where} ...{text}...', got status {code}: {out.strip()!r}")
    with open(target, "w") as f:
        f.write(CLEAN_SOURCE)


def main():
    plugin_dir, engine_dir, version = (sys.argv[1:] + [None] * 3)[:3]
    if version is None:
        print("usage: check-selftest.py PLUGIN_DIR ENGINE_DIR VERSION", file=sys.stderr)
        return 2
    engine_dir = os.path.abspath(engine_dir)
    with tempfile.TemporaryDirectory() as scratch:
        check_descriptor_cases(os.path.abspath(plugin_dir), engine_dir, version, scratch)
        check_include_cases(engine_dir, scratch)
    for f in failures:
        print(f)
    if not failures:
        print(f"plug-in checks: all {len(DESCRIPTOR_CASES) + 1} descriptor and {len(INCLUDE_CASES)} include breakages caught, clean copies pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
