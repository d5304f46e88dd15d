#!/usr/bin/env python3
"""Checks that the plug-in folder is one an Unreal project can build: its .uplugin descriptor and
its module's .Build.cs.

  check-descriptor.py PLUGIN_DIR ENGINE_DIR VERSION WORK_DIR

PLUGIN_DIR is Plugins/VIRDA2LiveLink, ENGINE_DIR the stand-in engine (its Source/Runtime/<Module>/
folders are the engine modules we stand in for), VERSION the project's version, which the
descriptor's VersionName must repeat, and WORK_DIR a scratch folder for the compiled rules.
Every fault prints one line; the exit status is 1 if there was any.
"""

import json
import os
import shutil
import subprocess
import sys

PLUGIN_NAME = "VIRDA2LiveLink"
MODULE_NAME = "VIRDA2LiveLink"
MODULE_TYPE = "Editor"
REQUIRED_PLUGINS = ("LiveLink", "LiveLinkLens")

# Engine modules the Build.cs may name although the stand-in has no folder for them, each with why.
NOT_STOOD_IN: set = set()

HERE = os.path.dirname(os.path.abspath(__file__))
faults = []


def fault(where, message):
    faults.append(f"{where}: {message}")


def reject_duplicates(pairs):
    keys = [k for k, _ in pairs]
    for k in keys:
        if keys.count(k) > 1:
            raise ValueError(f"duplicate key \"{k}\"")
    return dict(pairs)


def reject_constant(name):
    raise ValueError(f"{name} is not JSON")


def check_descriptor(path, version):
    where = os.path.basename(path)
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        fault(where, f"cannot read: {e.strerror}")
        return None
    try:
        d = json.loads(text, object_pairs_hook=reject_duplicates, parse_constant=reject_constant)
    except ValueError as e:
        fault(where, f"not strict JSON: {e}")
        return None
    if not isinstance(d, dict):
        fault(where, "top level is not an object")
        return None

    def is_int(v):
        return isinstance(v, int) and not isinstance(v, bool)

    if not (is_int(d.get("FileVersion")) and d["FileVersion"] == 3):
        fault(where, f"FileVersion is {d.get('FileVersion')!r}, must be 3")
    if not (is_int(d.get("Version")) and d["Version"] >= 1):
        fault(where, f"Version is {d.get('Version')!r}, must be a whole number of at least 1")
    if d.get("VersionName") != version:
        fault(where, f"VersionName is {d.get('VersionName')!r}, must be the project version {version!r}")
    if d.get("CanContainContent") is not False:
        fault(where, "CanContainContent must be false (the plug-in has no Content folder)")

    modules = d.get("Modules")
    if not isinstance(modules, list) or len(modules) != 1 or not isinstance(modules[0], dict):
        fault(where, f"Modules must list exactly one module, {MODULE_NAME}")
    else:
        m = modules[0]
        if m.get("Name") != MODULE_NAME:
            fault(where, f"the module is named {m.get('Name')!r}, must be {MODULE_NAME!r}")
        if m.get("Type") != MODULE_TYPE:
            fault(where, f"module {m.get('Name')!r} has Type {m.get('Type')!r}, must be {MODULE_TYPE!r}")
        if not isinstance(m.get("LoadingPhase"), str) or not m["LoadingPhase"]:
            fault(where, f"module {m.get('Name')!r} has no LoadingPhase")

    plugins = d.get("Plugins")
    if not isinstance(plugins, list):
        plugins = []
    for name in REQUIRED_PLUGINS:
        entries = [p for p in plugins if isinstance(p, dict) and p.get("Name") == name]
        if not entries:
            fault(where, f"Plugins does not list {name}")
        elif entries[0].get("Enabled") is not True:
            fault(where, f"plug-in {name} is not \"Enabled\": true")
    return d


def check_build_rules(plugin_dir, engine_dir, work_dir):
    rules = os.path.join(plugin_dir, "Source", MODULE_NAME, f"{MODULE_NAME}.Build.cs")
    where = f"{MODULE_NAME}.Build.cs"
    if not os.path.isfile(rules):
        fault(where, f"missing (expected at Source/{MODULE_NAME}/{MODULE_NAME}.Build.cs)")
        return
    for tool, package in (("mcs", "mono-mcs"), ("mono", "mono-runtime")):
        if shutil.which(tool) is None:
            fault(where, f"cannot be checked: {tool} not found (Debian package {package}; tools/install-deps.sh)")
            return
    os.makedirs(work_dir, exist_ok=True)
    library = os.path.join(work_dir, "Rules.dll")
    probe = os.path.join(work_dir, "RulesProbe.exe")
    built = subprocess.run(["mcs", "-target:library", "-nologo", f"-out:{library}",
                            os.path.join(HERE, "RulesStandIn.cs"), rules],
                           capture_output=True, text=True)
    if built.returncode != 0:
        errors = [l for l in built.stdout.splitlines() + built.stderr.splitlines() if "error" in l]
        first = errors[0] if errors else "mcs failed"
        fault(where, f"does not compile against the rules API: {first.strip()}")
        return
    built = subprocess.run(["mcs", "-nologo", f"-out:{probe}", f"-r:{library}",
                            os.path.join(HERE, "RulesProbe.cs")], capture_output=True, text=True)
    if built.returncode != 0:
        fault(where, f"cannot build the rules probe: {built.stdout.strip() or built.stderr.strip()}")
        return
    ran = subprocess.run(["mono", probe, library], capture_output=True, text=True)
    if ran.returncode != 0:
        last = (ran.stderr.strip().splitlines() or ["mono failed"])[0]
        fault(where, f"its constructor fails: {last}")
        return

    classes = []
    for line in ran.stdout.splitlines():
        key, _, value = line.partition("=")
        if key == "class":
            classes.append({"class": value})
        elif classes:
            classes[-1][key] = value
    if [c["class"] for c in classes] != [MODULE_NAME]:
        fault(where, f"must declare exactly one rules class, {MODULE_NAME} : ModuleRules; "
                     f"declares {[c['class'] for c in classes]}")
        return
    c = classes[0]
    if c.get("constructor") == "missing":
        fault(where, f"{MODULE_NAME} has no constructor taking ReadOnlyTargetRules")
        return
    if c.get("PCHUsage") != "UseExplicitOrSharedPCHs":
        fault(where, f"PCHUsage is {c.get('PCHUsage') or 'not set'}, must be UseExplicitOrSharedPCHs")
    if c.get("CppStandard"):
        fault(where, f"CppStandard is set to {c.get('CppStandard')}: the module's code is C++17, which every engine version from 5.0 on "
                     "compiles by default, and 5.0's build tool is not known to offer another standard to a module")

    public = [n for n in c.get("PublicDependencyModuleNames", "").split(",") if n]
    private = [n for n in c.get("PrivateDependencyModuleNames", "").split(",") if n]
    for n in ("Core", "CoreUObject"):
        if n not in public:
            fault(where, f"PublicDependencyModuleNames lacks {n}")
    for n in sorted(set(public) & set(private)):
        fault(where, f"module {n} is in both PublicDependencyModuleNames and PrivateDependencyModuleNames")
    runtime = os.path.join(engine_dir, "Source", "Runtime")
    for listname, names in (("PublicDependencyModuleNames", public), ("PrivateDependencyModuleNames", private)):
        for n in names:
            if n in NOT_STOOD_IN or os.path.isdir(os.path.join(runtime, n)):
                continue
            fault(where, f"{listname} names {n}, which is neither a stand-in engine module "
                         f"(Engine/Source/Runtime/{n}/) nor on the check's list of engine modules not stood in for")


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    plugin_dir, engine_dir, version, work_dir = sys.argv[1:]
    check_descriptor(os.path.join(plugin_dir, f"{PLUGIN_NAME}.uplugin"), version)
    check_build_rules(plugin_dir, engine_dir, work_dir)
    for f in faults:
        print(f)
    if not faults:
        print("plug-in descriptor and build rules: ok")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
