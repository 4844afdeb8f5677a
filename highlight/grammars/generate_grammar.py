#!/usr/bin/env python3
"""Turns one grammar's JSON tables into the C++ source of its builder.

usage: generate_grammar.py GRAMMAR.json OUT.cpp
       generate_grammar.py --catalog OUT.cpp GRAMMAR.json...

The first form writes the tables and the builder of one grammar; the second
writes the catalog of every builder, in the order given. A malformed table
stops the build with "file: problem" on standard error.
"""

import json
import os
import sys

CASE_KINDS = ("always", "end_of_line", "word_list", "pattern")
ACTION_KEYS = {"token", "token_needs_substitution", "next", "switch_to",
               "group_actions", "cases"}
CASE_KEYS = {"selector", "negate", "kind", "word_list", "pattern",
             "pattern_needs_substitution", "action"}
# Stored beside cases that a predicate decides, so every case has a pattern.
EMPTY_CASE_PATTERN = "^(?:)"
PATTERN_SPECIALS = set("\\^$.|?*+()[]{}")


class TableError(Exception):
    pass


def c_bytes(data):
    """A C++ string literal holding exactly these bytes."""
    out = ['"']
    for byte in data:
        ch = chr(byte)
        if ch in '"\\?':
            out.append("\\" + ch)
        elif 0x20 <= byte < 0x7F:
            out.append(ch)
        else:
            out.append("\\%03o" % byte)
    out.append('"')
    return "".join(out)


def c_string(text):
    return c_bytes(text.encode("utf-8"))


def c_opt_string(text):
    return "nullptr" if text is None else c_string(text)


def word_alternation(words):
    def escape(word):
        return "".join("\\" + ch if ch in PATTERN_SPECIALS else ch for ch in word)
    return "^(?:" + "|".join(escape(w) for w in words) + ")$"


def language_of(builder):
    if not (builder.startswith("build_") and builder.endswith("_grammar")):
        raise TableError("builder name %r is not build_<language>_grammar" % builder)
    return builder[len("build_"):-len("_grammar")]


class Emitter:
    def __init__(self, grammar):
        self.grammar = grammar
        self.lang = language_of(grammar["builder"])
        self.lines = []
        self.counter = 0
        self.predicates = {}
        for name, words in grammar["word_lists"].items():
            if not isinstance(words, list) or not all(isinstance(w, str) for w in words):
                raise TableError("word list %r is not a list of strings" % name)
            fn = grammar.get("word_list_predicates", {}).get(name)
            self.predicates[name] = fn or "%s_match_%s" % (self.lang, name)

    def fresh(self, prefix):
        self.counter += 1
        return "%s_%d" % (prefix, self.counter)

    def array(self, element_type, prefix, inits):
        """Emits a constant array of the initializers; returns its name."""
        if not inits:
            return "nullptr"
        name = self.fresh(prefix)
        self.lines.append("const %s %s[] = {" % (element_type, name))
        self.lines.extend("    %s," % i for i in inits)
        self.lines.append("};")
        return name

    def emit_predicate(self, name, words):
        """Exact byte comparison: first byte, then length, then the rest."""
        fn = self.predicates[name]
        by_first = {}
        for word in dict.fromkeys(w.encode("utf-8") for w in words):
            if word:
                by_first.setdefault(word[0], {}).setdefault(len(word), []).append(word)
        has_empty = any(w == "" for w in words)
        out = self.lines
        out.append("[[maybe_unused]] bool %s(const char* s, size_t n, bool) {" % fn)
        out.append("    if (n == 0) return %s;" % ("true" if has_empty else "false"))
        out.append("    switch (static_cast<unsigned char>(s[0])) {")
        for first in sorted(by_first):
            out.append("    case %d:" % first)
            out.append("        switch (n) {")
            for length in sorted(by_first[first]):
                tests = []
                for word in by_first[first][length]:
                    tests.append("std::memcmp(s + 1, %s, %d) == 0"
                                 % (c_bytes(word[1:]), length - 1)
                                 if length > 1 else "true")
                out.append("        case %d: return %s;" % (length, " || ".join(tests)))
            out.append("        default: return false;")
            out.append("        }")
        out.append("    default: return false;")
        out.append("    }")
        out.append("}")
        out.append("")

    def action(self, action, where):
        """Emits the arrays an action refers to; returns its initializer."""
        if not isinstance(action, dict) or set(action) != ACTION_KEYS:
            raise TableError("%s: action has keys %s" % (where, sorted(action)))
        groups = action["group_actions"]
        cases = action["cases"]
        forms = bool(groups) + bool(cases) + (action["token"] is not None)
        if forms > 1:
            raise TableError("%s: action mixes token, group and case forms" % where)
        groups_ref = self.array("grammar_table_action", "groups",
                                [self.action(g, "%s group %d" % (where, i + 1))
                                 for i, g in enumerate(groups)])
        cases_ref = self.array("grammar_table_case", "cases",
                               [self.case(c, "%s case %d" % (where, i + 1))
                                for i, c in enumerate(cases)])
        return "{%s, %s, %s, %s, %s, %d, %s, %d}" % (
            c_opt_string(action["token"]), c_opt_string(action["next"]),
            c_opt_string(action["switch_to"]),
            "true" if action["token_needs_substitution"] else "false",
            groups_ref, len(groups), cases_ref, len(cases))

    def case(self, case, where):
        if not isinstance(case, dict) or set(case) != CASE_KEYS:
            raise TableError("%s: case has keys %s" % (where, sorted(case)))
        kind = case["kind"]
        selector = case["selector"]
        if kind not in CASE_KINDS:
            raise TableError("%s: unknown case kind %r" % (where, kind))
        if not isinstance(selector, int) or not (-1 <= selector <= 199):
            raise TableError("%s: selector %r out of range" % (where, selector))
        if kind == "pattern":
            if not isinstance(case["pattern"], str):
                raise TableError("%s: pattern case without a pattern" % where)
            predicate, pattern = "nullptr", case["pattern"]
        elif kind == "word_list":
            name = case["word_list"]
            if name not in self.grammar["word_lists"]:
                raise TableError("%s: unknown word list %r" % (where, name))
            predicate = self.predicates[name]
            pattern = word_alternation(self.grammar["word_lists"][name])
        else:
            predicate = "case_always" if kind == "always" else "case_end_of_line"
            pattern = EMPTY_CASE_PATTERN
        action = self.action(case["action"], where)
        return "{%d, %s, %s, %s, %s, %s}" % (
            selector, "true" if case["negate"] else "false", predicate,
            c_string(pattern),
            "true" if case["pattern_needs_substitution"] else "false", action)

    def source(self, json_name):
        g = self.grammar
        out = self.lines
        out.append("// Generated from %s by generate_grammar.py. DO NOT EDIT." % json_name)
        out.append("// Rebuilding the target highlight_grammars regenerates it.")
        out.append("#include <cstddef>")
        out.append("#include <cstring>")
        out.append("")
        out.append('#include "highlight/grammars/grammar_builders.h"')
        out.append('#include "highlight/grammars/grammar_table.h"')
        out.append("")
        out.append("namespace {")
        out.append("")
        for name, words in g["word_lists"].items():
            self.emit_predicate(name, words)
        if not g["states"] or g["states"][0].get("name") != "root":
            raise TableError("the first state must be \"root\"")
        state_inits = []
        for state in g["states"]:
            rule_inits = []
            for index, rule in enumerate(state["rules"]):
                where = "state %r rule %d" % (state["name"], index + 1)
                if not isinstance(rule.get("pattern"), str):
                    raise TableError("%s: rule without a pattern" % where)
                rule_inits.append("{%s, %s}" % (c_string(rule["pattern"]),
                                                  self.action(rule["action"], where)))
            rules_ref = self.array("grammar_table_rule", "rules", rule_inits)
            state_inits.append("{%s, %s, %d}" % (c_string(state["name"]), rules_ref,
                                                 len(rule_inits)))
        default = self.action(g["default_action"], "default action")
        out.append("const grammar_table_state states[] = {")
        out.extend("    %s," % s for s in state_inits)
        out.append("};")
        out.append("")
        out.append("const grammar_table table = {states, %d, %s};"
                   % (len(state_inits), default))
        out.append("")
        out.append("}  // namespace")
        out.append("")
        out.append("const tokenizer_grammar* %s() {" % g["builder"])
        out.append("    static tokenizer_grammar* cache = nullptr;")
        out.append("    if (!cache) cache = grammar_from_table(table);")
        out.append("    return cache;")
        out.append("}")
        return "\n".join(out) + "\n"


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            grammar = json.load(f)
    except (OSError, ValueError) as e:
        raise TableError(str(e))
    for key in ("name", "builder", "default_action", "word_lists", "states"):
        if key not in grammar:
            raise TableError("missing key %r" % key)
    return grammar


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def catalog(paths):
    entries = []
    for path in paths:
        try:
            g = load(path)
            language_of(g["builder"])
        except TableError as e:
            raise TableError("%s: %s" % (path, e))
        entries.append((g["name"], g["builder"]))
    out = ["// Generated by generate_grammar.py. DO NOT EDIT.",
           '#include "highlight/grammars/grammar_builders.h"',
           '#include "highlight/grammars/grammar_catalog.h"',
           "",
           "namespace {",
           "const grammar_catalog_entry entries[] = {"]
    out.extend("    {%s, %s}," % (c_string(name), builder) for name, builder in entries)
    out += ["};", "}  // namespace", "",
            "std::span<const grammar_catalog_entry> grammar_catalog() { return entries; }"]
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) >= 3 and argv[0] == "--catalog":
        out_path, paths = argv[1], argv[2:]
        try:
            text = catalog(paths)
        except TableError as e:
            sys.stderr.write("%s\n" % e)
            return 1
        write(out_path, text)
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    json_path, out_path = argv
    try:
        grammar = load(json_path)
        text = Emitter(grammar).source(os.path.basename(json_path))
    except TableError as e:
        sys.stderr.write("%s: %s\n" % (json_path, e))
        return 1
    except (KeyError, TypeError, AttributeError) as e:
        sys.stderr.write("%s: malformed table (%s: %s)\n" % (json_path, type(e).__name__, e))
        return 1
    write(out_path, text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
