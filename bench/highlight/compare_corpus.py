#!/usr/bin/env python3
"""Prints highlighting speed side by side on a corpus made by
assemble_corpus.py: highlight_bench --corpus against ksyntax_yardstick (and,
with --before, against an older highlight_bench), run one after the other per
language, in the same run, and repeated --rounds times (the median counts).

usage: compare_corpus.py --bench PATH --yardstick PATH [--before PATH]
                         [--corpus FOLDER] [--rounds N] [--languages A,B,...]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

LANGUAGES = ["JavaScript", "Python", "CSS", "Markdown", "C++", "SQL", "HTML", "Ruby", "YAML"]


def rate(program, corpus, language):
    """mb_per_s from the program's JSON line; other output (such as a
    grammar's notices) is ignored."""
    run = subprocess.run([program, "--corpus", corpus, "--language", language],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
    if run.returncode != 0:
        sys.exit(f"{program} failed on {language}: {run.stderr.strip()}")
    for line in run.stdout.splitlines():
        if line.startswith("{"):
            return json.loads(line)["mb_per_s"]
    sys.exit(f"{program} printed no JSON line for {language}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", required=True)
    parser.add_argument("--yardstick", required=True)
    parser.add_argument("--before")
    parser.add_argument("--corpus", default="/tmp/quillarium-corpus")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--languages", default=",".join(LANGUAGES))
    args = parser.parse_args()

    programs = [("after", args.bench), ("KSyntaxHighlighting", args.yardstick)]
    if args.before:
        programs.insert(0, ("before", args.before))
    figures = {}
    for language in args.languages.split(","):
        corpus = os.path.join(args.corpus, language + ".txt")
        if not os.path.isfile(corpus):
            sys.exit(f"no corpus {corpus}: run assemble_corpus.py first")
        runs = {name: [] for name, _ in programs}
        for _ in range(args.rounds):
            for name, program in programs:
                runs[name].append(rate(program, corpus, language))
        figures[language] = {name: statistics.median(values) for name, values in runs.items()}
        size = os.path.getsize(corpus) / 1e6
        print(f"  {language}: {size:.2f} MB " + ", ".join(f"{n} {v}" for n, v in runs.items()), file=sys.stderr)

    names = [name for name, _ in programs]
    header = f"{'language':<12}" + "".join(f"{n + ' MB/s':>26}" for n in names) + f"{'ratio':>8}"
    if args.before:
        header += f"{'speed-up':>10}"
    print(header)
    for language, values in list(figures.items()) + [("median", None)]:
        if values is None:
            values = {n: statistics.median(f[n] for f in figures.values()) for n in names}
        row = f"{language:<12}" + "".join(f"{values[n]:>26.2f}" for n in names)
        row += f"{values['after'] / values['KSyntaxHighlighting']:>8.2f}"
        if args.before:
            row += f"{values['after'] / values['before']:>10.2f}"
        print(row)
    slowest = min(figures, key=lambda language: figures[language]["after"])
    print(f"slowest: {slowest} {figures[slowest]['after']:.2f} MB/s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
