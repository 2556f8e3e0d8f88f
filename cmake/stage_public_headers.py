#!/usr/bin/env python3
"""Links the plug-in's public headers into its public include directory.

The headers are those the entries name and every header they include in turn,
found in the source tree or among the generated files, each under its path
relative to its tree (commands/AutoGroup.hpp). An entry is such a relative path;
'*' matches within one folder, and an entry ending in '/' takes every header
below that folder. The directory is kept in step: links of headers no longer
public are removed, links already right are left alone.

The generated directory holds exactly the files the generator names (--names,
one relative path a line): anything else there is stale. With --list, only the
headers the entries name (not what they include) are printed, and generated
files need not exist yet.
"""
import argparse
import os
import re
import sys

HEADER = re.compile(r"\.(h|hpp|inc|ipp|tpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def entry_regex(entry):
    pattern = re.escape(entry).replace(r"\*", "[^/]*")
    if entry.endswith("/"):
        pattern += ".*"
    return re.compile("^" + pattern + "$")


def headers_below(root, folder):
    """Relative paths of the headers under root/folder."""
    top = os.path.join(root, folder)
    for dirpath, _, files in os.walk(top):
        for name in files:
            if HEADER.search(name):
                yield os.path.relpath(os.path.join(dirpath, name), root)


class Trees:
    def __init__(self, source, generated, names):
        self.source = source
        self.generated = generated
        self.names = set(names)

    def find(self, rel):
        """The one file of this relative path, or None; two trees holding it is an error."""
        found = []
        if os.path.isfile(os.path.join(self.source, rel)):
            found.append(os.path.join(self.source, rel))
        if rel in self.names and os.path.isfile(os.path.join(self.generated, rel)):
            found.append(os.path.join(self.generated, rel))
        if len(found) > 1:
            sys.exit("stage_public_headers: %s is in more than one tree: %s" % (rel, ", ".join(found)))
        return found[0] if found else None

    def matching(self, entry):
        regex = entry_regex(entry)
        # Only the folder before the first wildcard needs walking.
        folder = entry.split("*", 1)[0].rpartition("/")[0]
        candidates = set(self.names)
        candidates.update(rel.replace(os.sep, "/") for rel in headers_below(self.source, folder))
        for rel in sorted(candidates):
            if regex.match(rel) and HEADER.search(rel):
                yield rel


def closure(trees, entries):
    """Relative path -> file of every public header."""
    public = {}
    pending = []
    for entry in entries:
        pending.extend(trees.matching(entry))
    while pending:
        rel = pending.pop()
        if rel in public:
            continue
        path = trees.find(rel)
        if path is None:
            continue  # a header of the platform or the system
        public[rel] = path
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            # A quoted include is looked for beside the including header first.
            beside = os.path.normpath(os.path.join(os.path.dirname(rel), included)).replace(os.sep, "/")
            pending.append(beside if trees.find(beside) else included)
    return public


def sync(out, public):
    os.makedirs(out, exist_ok=True)
    for rel, target in public.items():
        link = os.path.join(out, rel)
        if os.path.islink(link) and os.readlink(link) == target:
            continue
        os.makedirs(os.path.dirname(link), exist_ok=True)
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(target, link)
    for dirpath, dirs, files in os.walk(out, topdown=False):
        for name in files:
            path = os.path.join(dirpath, name)
            if os.path.relpath(path, out).replace(os.sep, "/") not in public:
                os.remove(path)
        if dirpath != out and not os.listdir(dirpath):
            os.rmdir(dirpath)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", help="the public include directory")
    parser.add_argument("--stamp", help="written once the directory is in step")
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--generated", required=True, help="the generated directory")
    parser.add_argument("--names", required=True, help="the files the generator writes there")
    parser.add_argument("--list", action="store_true", help="only print the headers the entries name")
    parser.add_argument("entries", nargs="+")
    args = parser.parse_args()
    with open(args.names, encoding="utf-8") as f:
        names = [line.strip() for line in f if line.strip()]
    trees = Trees(os.path.abspath(args.source), os.path.abspath(args.generated), names)
    if args.list:
        named = set()
        for entry in args.entries:
            named.update(trees.matching(entry))
        print("\n".join(sorted(named)))
        return
    if not args.out or not args.stamp:
        parser.error("--out and --stamp are needed to stage the headers")
    public = closure(trees, args.entries)
    sync(os.path.abspath(args.out), public)
    with open(args.stamp, "w", encoding="utf-8") as f:
        f.write("\n".join(sorted(public)) + "\n")


if __name__ == "__main__":
    main()
