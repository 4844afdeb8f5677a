#!/usr/bin/env python3
"""Assembles a highlighting corpus from source files that installed Debian
packages ship: about 2 MB per language, whole files concatenated, nothing
written for the benchmark and no file repeated (duplicates by content are
dropped). Files are taken in the order of their content's hash, so a corpus
mixes packages; minified files and files holding a line over 20,000 bytes
(which the editor leaves unstyled) are left out.

usage: assemble_corpus.py [FOLDER] [--bytes N]   (default /tmp/quillarium-corpus)
Writes FOLDER/<language>.txt and FOLDER/<language>.files (the files used).
Ruby's standard library needs the package `ruby`; the HTML and CSS corpora
grow with `python3-doc`, `libjs-bootstrap` and `libjs-jquery-ui`.
"""
import argparse
import hashlib
import os
import sys

# Language: (roots, file name endings).
SOURCES = {
    "JavaScript": (["/usr/share/javascript", "/usr/share/nodejs", "/usr/lib/nodejs", "/usr/share/doc"], [".js"]),
    "Python": (["/usr/lib/python3", "/usr/lib/python3.11"], [".py"]),
    "CSS": (["/usr/share", "/usr/lib"], [".css"]),
    "Markdown": (["/usr/share/doc", "/usr/lib"], [".md"]),
    "C++": (["/usr/include"], [".hpp", ".hh", ".cpp", ".tcc"]),
    "SQL": (["/usr/share", "/usr/lib"], [".sql"]),
    "HTML": (["/usr/share/doc"], [".html"]),
    "Ruby": (["/usr/lib/ruby"], [".rb"]),
    "YAML": (["/usr/share", "/usr/lib"], [".yaml", ".yml"]),
}
LONGEST_LINE = 20000


def candidates(roots, endings):
    seen = set()
    for root in roots:
        for folder, _, files in os.walk(root):
            for name in files:
                if not any(name.endswith(e) for e in endings) or ".min." in name or "-min." in name:
                    continue
                path = os.path.join(folder, name)
                real = os.path.realpath(path)
                if real in seen or not os.path.isfile(real):
                    continue
                seen.add(real)
                yield path


def assemble(name, roots, endings, folder, target):
    by_hash = {}
    for path in candidates(roots, endings):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            continue
        if not data or max(len(line) for line in data.split(b"\n")) > LONGEST_LINE:
            continue
        by_hash.setdefault(hashlib.md5(data).hexdigest(), (path, data))
    total, used = 0, []
    with open(os.path.join(folder, name + ".txt"), "wb") as out:
        for digest in sorted(by_hash):
            path, data = by_hash[digest]
            if not data.endswith(b"\n"):
                data += b"\n"  # each file starts on a line of its own
            out.write(data)
            used.append(path)
            total += len(data)
            if total >= target:
                break
    with open(os.path.join(folder, name + ".files"), "w") as f:
        f.write("\n".join(used) + "\n")
    print(f"{name:<11} {total:>9} bytes from {len(used):>4} files")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?", default="/tmp/quillarium-corpus")
    parser.add_argument("--bytes", type=int, default=2_000_000, help="bytes per language (default 2000000)")
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    for name, (roots, endings) in SOURCES.items():
        assemble(name, roots, endings, args.folder, args.bytes)
    return 0


if __name__ == "__main__":
    sys.exit(main())
