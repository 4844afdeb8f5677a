#include "highlight/engine/pattern_rewrite.h"

#include <cctype>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "highlight/engine/pattern_form.h"
#include "highlight/engine/pattern_syntax.h"
#include "highlight/engine/regex_layer.h"

namespace {

// One piece of a pattern as far as the rewrite needs to know it.
struct Piece {
    size_t begin;
    size_t end;             // of the atom, before its quantifier
    size_t quantifierEnd;   // after the quantifier and its ? or + suffix
    bool oneCharacter;      // matches exactly one character
    char quantifier;        // '*', '+', or 0 for anything else
    bool unboundedGreedy = false;  // "*", "+", "{n,}", possessive forms included
};

// The pieces of the pattern's form as the rewrite takes them. False for
// anything it does not fully understand; the pattern is then left alone:
// a piece the reader does not follow, an escape such as \x, \u, \p, \k
// or \g, a group other than "(", "(?:", look-around and atomic ones, an
// interval with nothing before it, or stacked quantifiers.
bool split(const pattern_form& form, std::vector<Piece>& pieces) {
    for (const pattern_piece& from : form.pieces) {
        Piece piece{from.begin, from.end, from.quantifier_end, from.one_character, 0};
        switch (from.kind) {
            case piece_kind::unknown:
                return false;
            case piece_kind::escape:
                if (!from.one_character && std::strchr("xupPkgoc", form.text[from.begin + 1]) != nullptr) return false;
                break;
            case piece_kind::open:
                switch (from.group) {
                    case group_kind::capture: case group_kind::plain: case group_kind::atomic:
                    case group_kind::ahead: case group_kind::not_ahead: case group_kind::behind:
                    case group_kind::not_behind:
                        break;
                    default:
                        return false;  // option groups such as "(?i)" change what a class matches
                }
                break;
            case piece_kind::character:
                if (from.opens_interval) return false;
                break;
            default:
                break;
        }
        if (from.quantifiers.size() > 1) return false;
        if (!from.quantifiers.empty()) {
            const pattern_quantifier& q = from.quantifiers[0];
            if (q.mark == '{') {
                piece.unboundedGreedy = q.comma && !q.upper_given && q.mode != repeat_mode::lazy;
            } else {
                piece.quantifier = q.mark == '?' || q.mode != repeat_mode::greedy ? 0 : q.mark;
                piece.unboundedGreedy = q.mark != '?' && q.mode != repeat_mode::lazy;
            }
        }
        pieces.push_back(piece);
    }
    return true;
}

// Whether `piece` on its own matches exactly the text `character`. Asked
// again and again of the same few classes while grammars are built, so each
// answer is kept.
bool matchesAlone(std::string_view piece, std::string_view character) {
    static auto* known = new std::map<std::pair<std::string, std::string>, bool>();
    const auto [entry, added] = known->try_emplace({std::string(piece), std::string(character)}, false);
    if (!added) return entry->second;
    std::string whole = "\\A(?:";
    whole.append(piece);
    whole.append(")\\z");
    regex_handle* regex = regex_try_compile(whole.c_str());
    if (regex == nullptr) return false;
    const bool matches = regex_matches_whole(regex, character.data(), character.size());
    regex_free(regex);
    entry->second = matches;
    return matches;
}

// Whether every character `inner` matches, `outer` matches: the same text,
// or a literal character that `outer` matches when tried on its own.
bool contains(std::string_view outer, std::string_view inner) {
    if (outer == inner) return true;
    if (inner.size() == 2 && inner[0] == '\\' && !is_ascii_digit(inner[1]) && !is_ascii_letter(inner[1])) {
        return matchesAlone(outer, inner.substr(1));
    }
    if (inner.size() == utf8_lead_length(static_cast<unsigned char>(inner[0])) &&
        std::strchr("[.\\", inner[0]) == nullptr) {
        return matchesAlone(outer, inner);
    }
    return false;
}

// Whether the greedy run `y` must end right where `z` begins, because `z`
// takes at least one character and none that `y` takes. A lazy run then
// matches the same: it stops at the same place, the only one that can work.
// It is made lazy because Oniguruma counts a retry for every character a
// lazy run passes, and passes a greedy run's characters without counting:
// a scan that fails is then charged like any other work.
bool endsTheRun(std::string_view p, const Piece& y, const Piece& z) {
    // Unquantified, or greedy '+' alone: Piece::quantifier is 0 for "+?",
    // "++", "{1,}" and every other form.
    if (!z.oneCharacter || (z.quantifier != '+' && z.quantifierEnd != z.end)) return false;
    const std::string listed = pattern_listed(p.substr(z.begin, z.end - z.begin));
    if (listed.empty()) return false;
    for (const char c : listed) {
        if (matchesAlone(p.substr(y.begin, y.end - y.begin), std::string_view(&c, 1))) return false;
    }
    return true;
}

// Whether no character is taken by both one-character atoms: `other`
// lists its characters and `run` takes none of them, or the two are
// classes Unicode keeps apart (a word character or a digit is never
// white space).
bool disjoint(std::string_view run, std::string_view other) {
    const std::string listed = pattern_listed(other);
    if (!listed.empty()) {
        for (const char c : listed) {
            if (matchesAlone(run, std::string_view(&c, 1))) return false;
        }
        return true;
    }
    const bool runIsWord = run == "\\w" || run == "\\d";
    const bool otherIsWord = other == "\\w" || other == "\\d";
    return (runIsWord && other == "\\s") || (run == "\\s" && otherIsWord);
}

// A one-character atom that may be left out ("\s*", "\s*?", "a?"):
// quantified '*' or '?', greedy, lazy or possessive ("?+" too); an
// interval is not.
bool isOptional(std::string_view p, const Piece& piece) {
    return piece.oneCharacter && piece.quantifierEnd > piece.end && (p[piece.end] == '*' || p[piece.end] == '?');
}

// The opening of the group that the piece at `close` closes, or npos.
size_t openingOf(std::string_view p, const std::vector<Piece>& pieces, size_t close) {
    int depth = 0;
    for (size_t j = close + 1; j-- > 0;) {
        const char c = p[pieces[j].begin];
        if (c == ')') ++depth;
        if (c == '(' && --depth == 0) return j;
    }
    return std::string_view::npos;
}

// The piece from `index` on that a match must take first: group openings
// "(", "(?:" and "(?=" are looked into when their group holds no
// alternation of its own and is not quantified, the ends of groups "(" and
// "(?:" that are not quantified are stepped over, and so are optional
// one-character atoms that take none of the characters of `run`. Null when
// there is none.
const Piece* requiredNext(std::string_view p, const std::vector<Piece>& pieces, size_t index, const Piece& run) {
    const std::string_view runAtom = p.substr(run.begin, run.end - run.begin);
    for (size_t z = index; z < pieces.size(); ++z) {
        const std::string_view text = p.substr(pieces[z].begin, pieces[z].end - pieces[z].begin);
        if (isOptional(p, pieces[z]) && disjoint(runAtom, text)) continue;
        if (text[0] == ')') {
            const size_t open = openingOf(p, pieces, z);
            if (open == std::string_view::npos || pieces[z].quantifierEnd != pieces[z].end) return nullptr;
            const std::string_view opening = p.substr(pieces[open].begin, pieces[open].end - pieces[open].begin);
            if (opening != "(" && opening != "(?:") return nullptr;
            continue;
        }
        if (text[0] != '(') return &pieces[z];
        if (text != "(" && text != "(?:" && text != "(?=") return nullptr;
        int depth = 0;
        size_t close = pieces.size();
        for (size_t j = z; j < pieces.size() && close == pieces.size(); ++j) {
            const char c = p[pieces[j].begin];
            if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                close = j;
            } else if (c == '|' && depth == 1) {
                return nullptr;
            }
        }
        if (close == pieces.size() || pieces[close].quantifierEnd != pieces[close].end) return nullptr;
    }
    return nullptr;
}

// A plain character or a backslash before punctuation, unquantified: a
// literal a match takes as it stands. A character beyond ASCII lists no
// characters (pattern_listed), so it is never a literal.
bool isLiteral(std::string_view p, const Piece& piece) {
    const std::string_view text = p.substr(piece.begin, piece.end - piece.begin);
    return piece.oneCharacter && piece.quantifierEnd == piece.end && text[0] != '[' && text != "." &&
           pattern_listed(text).size() == 1;
}

// A run whose atom alone is a literal ("\{+"): the one character a pair
// keeps of it is a literal then.
bool isLiteralRun(std::string_view p, const Piece& run) {
    Piece atom = run;
    atom.quantifierEnd = atom.end;
    return isLiteral(p, atom);
}

// Whether the pieces before `index` are the "^(?:" every rule opens with
// and then only literals, unquantified group openings "(" and "(?:", and
// "^" before any literal: a run there starts where its opening's literals
// end, at a place the tokenizer can find without the library. Read on the
// pattern being rewritten, and again by leading_possessive_run on the
// rewritten one.
bool onlyLiteralsBefore(std::string_view p, const std::vector<Piece>& pieces, size_t index) {
    if (index < 2 || p.substr(0, 4) != "^(?:") return false;
    bool literalSeen = false;
    for (size_t j = 2; j < index; ++j) {
        const std::string_view text = p.substr(pieces[j].begin, pieces[j].end - pieces[j].begin);
        if (text == "(" || text == "(?:") continue;
        if (text == "^" && !literalSeen) continue;
        if (!isLiteral(p, pieces[j])) return false;
        literalSeen = true;
    }
    return true;
}

std::string_view textOf(std::string_view p, const Piece& piece) { return p.substr(piece.begin, piece.end - piece.begin); }

std::string_view quantifierOf(std::string_view p, const Piece& piece) {
    return p.substr(piece.end, piece.quantifierEnd - piece.end);
}

// "*" or "+", greedy, lazy or possessive.
bool isRunQuantifier(std::string_view q) {
    return q == "*" || q == "+" || q == "*?" || q == "+?" || q == "*+" || q == "++";
}

// A quantifier that allows none: "?", "{0,n}", "{,n}" and their lazy or
// possessive forms.
bool allowsNone(std::string_view q) {
    return (!q.empty() && q[0] == '?') || q.substr(0, 3) == "{0," || q.substr(0, 2) == "{," || q.substr(0, 3) == "{0}";
}

// Whether a piece matches the same wherever the subject starts: not "^",
// "\b", "\A", "\G", "\K", a back-reference or another escape that looks
// behind or at the subject's start.
bool looksOnlyForward(std::string_view text) {
    if (text == "^") return false;
    if (text[0] != '\\') return true;
    const char e = text[1];
    return std::ispunct(static_cast<unsigned char>(e)) || std::strchr("dDwWsShHntrfvaezZ", e) != nullptr;
}

bool sharesNoCharacter(std::string_view a, std::string_view b) { return disjoint(a, b) || disjoint(b, a); }

// The index of the piece that closes the group opening at `open`, or npos.
size_t closingOf(std::string_view p, const std::vector<Piece>& pieces, size_t open) {
    int depth = 0;
    for (size_t j = open; j < pieces.size(); ++j) {
        const char c = p[pieces[j].begin];
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return j;
    }
    return std::string_view::npos;
}

// For a repeated group whose alternatives each take a fixed sequence of
// one-character atoms (through unquantified groups), no two alternatives
// starting with a common character: the first alternative that is a lone
// atom. At each place at most one alternative can go on, and only one way,
// so the places the run can end at from any start are one chain.
bool loneAlternative(std::string_view p, const std::vector<Piece>& pieces, size_t open, size_t close,
                     std::string& atom) {
    std::vector<std::string_view> firsts;
    size_t taken = 0;  // atoms in the alternative so far
    int depth = 0;
    std::string lone;
    const auto endAlternative = [&]() {
        if (taken == 0) return false;
        if (taken == 1 && lone.empty()) lone = std::string(firsts.back());
        taken = 0;
        return true;
    };
    for (size_t j = open + 1; j < close; ++j) {
        const std::string_view text = textOf(p, pieces[j]);
        if (text == "|") {
            if (depth != 0 || !endAlternative()) return false;
        } else if (text == "(" || text == "(?:") {
            ++depth;
        } else if (text == ")") {
            if (!quantifierOf(p, pieces[j]).empty()) return false;
            --depth;
        } else if (!pieces[j].oneCharacter || !quantifierOf(p, pieces[j]).empty() || !looksOnlyForward(text)) {
            return false;
        } else if (taken++ == 0) {
            firsts.push_back(text);
        }
    }
    if (!endAlternative()) return false;
    for (size_t a = 0; a < firsts.size(); ++a) {
        for (size_t b = a + 1; b < firsts.size(); ++b) {
            if (!sharesNoCharacter(firsts[a], firsts[b])) return false;
        }
    }
    atom = lone;
    return !lone.empty();
}

}  // namespace

std::string linear_pattern(const pattern_form& form) {
    const std::string& pattern = form.text;
    std::vector<Piece> pieces;
    if (!split(form, pieces)) return pattern;
    std::string result;
    size_t copied = 0;
    const std::string_view p(pattern);
    for (size_t k = 0; k + 1 < pieces.size(); ++k) {
        const Piece& x = pieces[k];
        const Piece& y = pieces[k + 1];
        if (!x.oneCharacter || x.quantifier == 0) continue;
        if (y.oneCharacter && y.quantifier != 0 &&
            contains(p.substr(y.begin, y.end - y.begin), p.substr(x.begin, x.end - x.begin))) {
            result.append(pattern, copied, x.begin - copied);
            // X*Y -> Y; X+Y -> XY: the first run keeps only its one required character.
            if (x.quantifier == '+') result.append(pattern, x.begin, x.end - x.begin);
            result.append(pattern, y.begin, y.quantifierEnd - y.begin);
            const Piece* next = requiredNext(p, pieces, k + 2, y);
            if (next != nullptr && endsTheRun(p, y, *next)) {
                const bool leading = onlyLiteralsBefore(p, pieces, k) && (x.quantifier == '*' || isLiteralRun(p, x));
                result += leading ? '+' : '?';
            }
            copied = y.quantifierEnd;
            ++k;  // the pair is settled; its second run starts no new pair
        } else if (const Piece* next = requiredNext(p, pieces, k + 1, x); next != nullptr && endsTheRun(p, x, *next)) {
            result.append(pattern, copied, x.quantifierEnd - copied);
            result += onlyLiteralsBefore(p, pieces, k) ? '+' : '?';
            copied = x.quantifierEnd;
        }
    }
    result.append(pattern, copied, std::string::npos);
    if (result == pattern) return pattern;
    // A rewrite that does not compile leaves the pattern as it is.
    regex_handle* regex = regex_try_compile(result.c_str());
    if (regex == nullptr) return pattern;
    regex_free(regex);
    return result;
}

std::string pattern_literal_opening(const pattern_form& form) {
    const std::vector<pattern_piece>& pieces = form.pieces;
    if (pieces.size() < 2 || pieces[0].kind != piece_kind::line_start || pieces[0].quantifier_end != 1 ||
        pieces[1].kind != piece_kind::open || pieces[1].group != group_kind::plain) {
        return "";
    }
    std::string opening;
    for (size_t k = 2; k < pieces.size(); ++k) {
        const pattern_piece& piece = pieces[k];
        const std::string_view text = form.text_of(piece);
        if (piece.kind == piece_kind::escape) {
            if (text.size() != 2 || !std::ispunct(static_cast<unsigned char>(text[1]))) break;
        } else if (piece.kind != piece_kind::character || std::strchr("]{}", text[0]) != nullptr) {
            break;
        }
        // A quantified character is not part of every match; a brace after
        // it is taken for a quantifier too, and the bytes of a character
        // beyond ASCII before its last are taken one at a time.
        const bool quantified = !piece.quantifiers.empty() ||
                                (k + 1 < pieces.size() && form.text[pieces[k + 1].begin] == '{');
        if (piece.kind == piece_kind::escape) {
            if (quantified) break;
            opening += text[1];
            continue;
        }
        opening.append(text.substr(0, text.size() - 1));
        if (quantified) break;
        opening += text.back();
    }
    return opening;
}

std::string uncounted_scan_opening(const pattern_form& form) {
    std::vector<Piece> pieces;
    if (!split(form, pieces)) return "";
    for (const Piece& piece : pieces) {
        if (piece.unboundedGreedy && piece.end == piece.begin + 1 && form.text[piece.begin] == '.') {
            return pattern_literal_opening(form);
        }
    }
    return "";
}

// Only the first one-character atom quantified "*+" or "++" is the run
// charged ("?+", "{n,}+" and possessive groups are not); when more than
// literals come before it, the rule has no such run.
bool leading_possessive_run(const pattern_form& form, std::string& opening, std::string& atom) {
    std::vector<Piece> pieces;
    if (!split(form, pieces)) return false;
    const std::string_view p(form.text);
    for (size_t k = 0; k < pieces.size(); ++k) {
        const Piece& run = pieces[k];
        const std::string_view quantifier = p.substr(run.end, run.quantifierEnd - run.end);
        if (!run.oneCharacter || (quantifier != "*+" && quantifier != "++")) continue;
        if (!onlyLiteralsBefore(p, pieces, k)) return false;
        opening.clear();
        for (size_t j = 2; j < k; ++j) {
            const std::string_view text = p.substr(pieces[j].begin, pieces[j].end - pieces[j].begin);
            if (isLiteral(p, pieces[j])) opening += pattern_listed(text);
        }
        atom = std::string(p.substr(run.begin, run.end - run.begin));
        return true;
    }
    return false;
}

// Tried at p and failing, such a rule fails at every later p' where its
// literals stand and the run's atom takes every character from p + the
// literals' length up to p' + that length (and takes the character at p'
// when there are no literals): the optional atoms take nothing at p or p',
// since the character there is a literal or one of the run's that they
// never take. The run from p' starts at a place the run from p passes one
// character at a time, and runs the same from there, so every place where
// the rest is tried from p' is one where it was tried from p; the rest
// reads only the text from that place on, and failed there.
bool skippable_run(const pattern_form& form, std::string& opening, std::string& atom) {
    std::vector<Piece> pieces;
    if (!split(form, pieces) || form.text.compare(0, 4, "^(?:") != 0) return false;
    const std::string_view p(form.text);
    int depth = 1;
    std::string literals;
    std::string_view firstLiteral;
    std::vector<std::string_view> optional;
    std::string run;
    size_t rest = std::string_view::npos;
    for (size_t k = 2; k < pieces.size() && rest == std::string_view::npos; ++k) {
        const Piece& piece = pieces[k];
        const std::string_view text = textOf(p, piece);
        const std::string_view quantifier = quantifierOf(p, piece);
        if (text == "^") {
            if (!literals.empty()) return false;
        } else if (text == "(" || text == "(?:") {
            const size_t close = closingOf(p, pieces, k);
            if (close == std::string_view::npos) return false;
            const std::string_view repeat = quantifierOf(p, pieces[close]);
            if (repeat.empty()) {
                ++depth;
            } else if (isRunQuantifier(repeat) && loneAlternative(p, pieces, k, close, run)) {
                rest = close + 1;
            } else {
                return false;
            }
        } else if (text == ")") {
            if (!quantifier.empty() || --depth < 1) return false;
        } else if (!piece.oneCharacter) {
            return false;
        } else if (quantifier.empty()) {
            if (!isLiteral(p, piece)) return false;
            if (literals.empty()) firstLiteral = text;
            literals += pattern_listed(text);
        } else if (isRunQuantifier(quantifier)) {
            run = std::string(text);
            rest = k + 1;
        } else if (allowsNone(quantifier) && literals.empty()) {
            optional.push_back(text);
        } else {
            return false;
        }
    }
    if (rest == std::string_view::npos) return false;
    // A later place starts inside the run only where the run takes the
    // literals' last character.
    if (!literals.empty() && !matchesAlone(run, std::string_view(&literals.back(), 1))) return false;
    const std::string_view follows = literals.empty() ? std::string_view(run) : firstLiteral;
    for (const std::string_view atomBefore : optional) {
        if (!sharesNoCharacter(atomBefore, follows)) return false;
    }
    // Groups open around the run: the rest may offer no alternative to it
    // and repeat none of them.
    int around = depth;
    for (size_t j = rest; j < pieces.size(); ++j) {
        const std::string_view text = textOf(p, pieces[j]);
        if (text == "(" || text == "(?:" || text == "(?=" || text == "(?!" || text == "(?>") {
            ++depth;
        } else if (text[0] == '(') {
            return false;  // looks behind
        } else if (text == ")") {
            if (depth <= around) {
                if (!quantifierOf(p, pieces[j]).empty()) return false;
                around = depth - 1;
            }
            --depth;
        } else if (text == "|") {
            if (depth <= around) return false;
        } else if (!looksOnlyForward(text)) {
            return false;
        }
    }
    opening = literals;
    atom = run;
    return true;
}

std::string linear_pattern(const std::string& pattern) { return linear_pattern(pattern_read(pattern)); }

std::string pattern_literal_opening(const std::string& pattern) { return pattern_literal_opening(pattern_read(pattern)); }

std::string uncounted_scan_opening(const std::string& pattern) { return uncounted_scan_opening(pattern_read(pattern)); }

bool leading_possessive_run(const std::string& pattern, std::string& opening, std::string& atom) {
    return leading_possessive_run(pattern_read(pattern), opening, atom);
}

bool skippable_run(const std::string& pattern, std::string& opening, std::string& atom) {
    return skippable_run(pattern_read(pattern), opening, atom);
}
