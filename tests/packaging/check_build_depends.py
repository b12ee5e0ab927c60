#!/usr/bin/env python3
"""Checks that a package build used only what Build-Depends brings: every header it compiled
against, every source file from outside the tree it compiled and every library it linked by
path belongs to an installed package that Build-Depends or build-essential needs, directly or
through their dependencies (Depends and Pre-Depends, any alternative that is installed, and
virtual packages through Provides).

    check_build_depends.py debian/control BUILD_DIR SOURCE_DIR

BUILD_DIR is the CMake and Ninja build folder (dh's obj-*); SOURCE_DIR the tree that was built.
Prints each file outside the closure with the package that holds it, and exits 1 when there
is any; prints the number of files and packages checked otherwise.
"""

import json
import os
import re
import subprocess
import sys


def build_depends(control):
    text = open(control, encoding="utf-8").read()
    match = re.search(r"^Build-Depends:(.*?)(?=^\S)", text, re.M | re.S)
    names = []
    for item in match.group(1).split(","):
        item = item.strip()
        if item:
            names.append([re.split(r"[ (:\[]", alt.strip())[0] for alt in item.split("|")])
    return names


def installed_packages(status="/var/lib/dpkg/status"):
    packages, provides = {}, {}
    for stanza in open(status, encoding="utf-8", errors="replace").read().split("\n\n"):
        fields, key = {}, None
        for line in stanza.splitlines():
            if line[:1] in (" ", "\t") and key:
                fields[key] += " " + line.strip()
            elif ":" in line:
                key, value = line.split(":", 1)
                fields[key] = value.strip()
        if "install ok installed" not in fields.get("Status", ""):
            continue
        name = fields["Package"]
        depends = []
        for field in ("Depends", "Pre-Depends"):
            for item in filter(None, (i.strip() for i in fields.get(field, "").split(","))):
                depends.append([re.split(r"[ (:]", alt.strip())[0] for alt in item.split("|")])
        packages.setdefault(name, []).append((fields.get("Architecture", ""), depends))
        for item in filter(None, (i.strip() for i in fields.get("Provides", "").split(","))):
            provides.setdefault(re.split(r"[ (:]", item)[0], set()).add(name)
    return packages, provides


def closure(roots, packages, provides):
    seen, todo = set(), []
    for alternatives in roots:
        todo.append(alternatives)
    while todo:
        alternatives = todo.pop()
        for name in alternatives:
            candidates = ([name] if name in packages else []) + sorted(provides.get(name, ()))
            for candidate in candidates:
                if candidate in seen:
                    continue
                seen.add(candidate)
                for _, depends in packages[candidate]:
                    todo.extend(depends)
    return seen


def package_files(names):
    files = set()
    info = "/var/lib/dpkg/info"
    for entry in os.listdir(info):
        if entry.endswith(".list") and entry[:-5].split(":")[0] in names:
            with open(os.path.join(info, entry), encoding="utf-8", errors="replace") as listing:
                files.update(line.rstrip("\n") for line in listing)
    return files


def used_files(build_dir, source_dir):
    used = set()
    deps = subprocess.run(["ninja", "-C", build_dir, "-t", "deps"], capture_output=True,
                          text=True, check=True).stdout
    for line in deps.splitlines():
        if line.startswith("    "):
            used.add(line.strip())
    commands = json.load(open(os.path.join(build_dir, "compile_commands.json")))
    used.update(c["file"] for c in commands)
    links = subprocess.run(["ninja", "-C", build_dir, "-t", "commands"], capture_output=True,
                           text=True, check=True).stdout
    for token in links.split():
        if token.startswith("/") and re.search(r"\.(so|a)(\.[0-9.]+)?$", token):
            used.add(token)
    source = os.path.realpath(source_dir)
    build = os.path.realpath(build_dir)
    result = set()
    for path in used:
        path = os.path.normpath(os.path.join(build_dir, path))
        real = os.path.realpath(path)
        if real.startswith(source + os.sep) or real.startswith(build + os.sep):
            continue
        if path.startswith(source + os.sep) or path.startswith(build + os.sep):
            continue
        result.add(path)
    return result


def main():
    control, build_dir, source_dir = sys.argv[1:4]
    packages, provides = installed_packages()
    roots = build_depends(control) + [["build-essential"]]
    missing_roots = [a for a in roots if not any(n in packages or n in provides for n in a)]
    if missing_roots:
        print("Build-Depends not installed: %s" % ", ".join("|".join(a) for a in missing_roots))
        return 1
    allowed = closure(roots, packages, provides)
    files = package_files(allowed)
    outside = []
    for path in sorted(used_files(build_dir, source_dir)):
        if path in files or os.path.realpath(path) in files:
            continue
        # Merged /usr: /lib/x and /usr/lib/x are one file.
        alias = path[4:] if path.startswith("/usr/") else "/usr" + path
        if alias in files:
            continue
        outside.append(path)
    for path in outside:
        owner = subprocess.run(["dpkg", "-S", os.path.realpath(path)], capture_output=True,
                               text=True).stdout.split(":")[0] or "no package"
        print("%s: from %s, which Build-Depends does not bring" % (path, owner))
    if outside:
        return 1
    print("the build used %d packages' files, all brought by Build-Depends" % len(allowed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
