#include "highlight/engine/pattern_rewrite.h"

#include <cctype>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "highlight/engine/regex_layer.h"
#include "highlight/engine/pattern_syntax.h"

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

// The end of an interval quantifier "{n}", "{n,}", "{n,m}" or "{,m}" at
// `at`, or `at` when the brace is a literal.
size_t intervalEnd(std::string_view p, size_t at) {
    size_t i = at + 1;
    const size_t digitsStart = i;
    while (i < p.size() && is_ascii_digit(p[i])) ++i;
    bool any = i > digitsStart;
    if (i < p.size() && p[i] == ',') {
        ++i;
        const size_t second = i;
        while (i < p.size() && is_ascii_digit(p[i])) ++i;
        any = any || i > second;
    }
    return any && i < p.size() && p[i] == '}' ? i + 1 : at;
}

// The end of the bracket class that opens at `at` (nested classes and
// escapes included), or npos when it does not close.
size_t classEnd(std::string_view p, size_t at) {
    size_t i = at + 1;
    if (i < p.size() && p[i] == '^') ++i;
    if (i < p.size() && p[i] == ']') ++i;  // a first ']' is literal
    while (i < p.size()) {
        if (p[i] == '\\') {
            i += 2;
        } else if (p[i] == '[') {
            const size_t inner = classEnd(p, i);
            if (inner == std::string_view::npos) return inner;
            i = inner;
        } else if (p[i] == ']') {
            return i + 1;
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

// Splits the pattern into atoms with their quantifiers. Returns false for
// anything it does not fully understand; the pattern is then left alone.
bool split(std::string_view p, std::vector<Piece>& pieces) {
    size_t i = 0;
    while (i < p.size()) {
        Piece piece{i, i, i, false, 0};
        const char c = p[i];
        if (c == '\\') {
            if (i + 1 >= p.size()) return false;
            const char e = p[i + 1];
            // Escapes of one ASCII character class or one literal character;
            // \x, \u, \p, \k, \g, octal and anchors are other pieces.
            piece.oneCharacter = std::strchr("dDwWsShH", e) != nullptr ||
                                 (!is_ascii_digit(e) && !is_ascii_letter(e));
            piece.end = i + 2;
            if (!piece.oneCharacter && std::strchr("xupPkgoc", e) != nullptr) return false;
        } else if (c == '[') {
            piece.end = classEnd(p, i);
            if (piece.end == std::string_view::npos) return false;
            piece.oneCharacter = true;
        } else if (c == '(' && i + 2 < p.size() && p[i + 1] == '?' &&
                   ((p[i + 2] >= 'a' && p[i + 2] <= 'z') || (p[i + 2] >= 'A' && p[i + 2] <= 'Z') || p[i + 2] == '-')) {
            return false;  // option groups such as "(?i)" change what a class matches
        } else if (c == '(') {
            // A group opening carries its marks: "(", "(?:", "(?=", "(?!",
            // "(?<=", "(?<!" or "(?>"; named groups are not understood.
            piece.end = i + 1;
            if (piece.end < p.size() && p[piece.end] == '?') {
                const std::string_view marks = p.substr(piece.end);
                size_t length = 0;
                for (const std::string_view known : {"?:", "?=", "?!", "?<=", "?<!", "?>"}) {
                    if (marks.substr(0, known.size()) == known) length = known.size();
                }
                if (length == 0) return false;
                piece.end += length;
            }
            piece.quantifierEnd = piece.end;
            pieces.push_back(piece);
            i = piece.end;
            continue;
        } else if (c == ')' || c == '|' || c == '^' || c == '$') {
            piece.end = i + 1;
        } else if (c == '*' || c == '+' || c == '?') {
            return false;  // a quantifier with nothing before it
        } else if (c == '{' && intervalEnd(p, i) != i) {
            return false;
        } else {
            piece.end = i + utf8_lead_length(static_cast<unsigned char>(c));
            piece.oneCharacter = true;
        }
        size_t q = piece.end;
        if (q < p.size() && (p[q] == '*' || p[q] == '+' || p[q] == '?')) {
            piece.quantifier = p[q] == '?' ? 0 : p[q];
            piece.unboundedGreedy = p[q] != '?';
            ++q;
            if (q < p.size() && (p[q] == '?' || p[q] == '+')) {
                piece.quantifier = 0;  // lazy or possessive: left alone
                piece.unboundedGreedy = piece.unboundedGreedy && p[q] == '+';
                ++q;
            }
        } else if (q < p.size() && p[q] == '{' && intervalEnd(p, q) != q) {
            q = intervalEnd(p, q);
            piece.unboundedGreedy = p[q - 2] == ',';
            if (q < p.size() && (p[q] == '?' || p[q] == '+')) {
                piece.unboundedGreedy = piece.unboundedGreedy && p[q] == '+';
                ++q;
            }
        }
        piece.quantifierEnd = q;
        pieces.push_back(piece);
        i = piece.quantifierEnd;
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

// The characters a one-character piece can match when it names them all: a
// literal, an escaped punctuation character or a class listing only such
// characters ("[eE]", "[\\-+]"); empty when it is anything else.
std::string listedCharacters(std::string_view piece) {
    if (piece.size() == 1 && std::strchr("[.\\", piece[0]) == nullptr) return std::string(piece);
    if (piece.size() == 2 && piece[0] == '\\' && std::ispunct(static_cast<unsigned char>(piece[1]))) {
        return std::string(1, piece[1]);
    }
    if (piece.size() < 3 || piece[0] != '[' || piece[1] == '^') return "";
    std::string listed;
    for (size_t i = 1; i + 1 < piece.size(); ++i) {
        char c = piece[i];
        if (c == '\\') {
            c = piece[++i];
            if (!std::ispunct(static_cast<unsigned char>(c))) return "";
        } else if (c == '-' || c == '[' || c == '&' || static_cast<unsigned char>(c) >= 0x80) {
            return "";
        }
        listed += c;
    }
    return listed;
}

// Whether the greedy run `y` must end right where `z` begins, because `z`
// takes at least one character and none that `y` takes. A lazy run then
// matches the same: it stops at the same place, the only one that can work.
// It is made lazy because Oniguruma counts a retry for every character a
// lazy run passes, and passes a greedy run's characters without counting:
// a scan that fails is then charged like any other work.
bool endsTheRun(std::string_view p, const Piece& y, const Piece& z) {
    if (!z.oneCharacter || (z.quantifier != '+' && z.quantifierEnd != z.end)) return false;
    const std::string listed = listedCharacters(p.substr(z.begin, z.end - z.begin));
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
    const std::string listed = listedCharacters(other);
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

// A one-character atom that may be left out ("\s*", "\s*?", "a?").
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
// literal a match takes as it stands.
bool isLiteral(std::string_view p, const Piece& piece) {
    const std::string_view text = p.substr(piece.begin, piece.end - piece.begin);
    return piece.oneCharacter && piece.quantifierEnd == piece.end && text[0] != '[' && text != "." &&
           listedCharacters(text).size() == 1;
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
// end, at a place the tokenizer can find without the library.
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

std::string linear_pattern(const std::string& pattern) {
    std::vector<Piece> pieces;
    if (!split(pattern, pieces)) return pattern;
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

std::string pattern_literal_opening(const std::string& pattern) {
    const std::string prefix = "^(?:";
    if (pattern.compare(0, prefix.size(), prefix) != 0) return "";
    std::string opening;
    size_t i = prefix.size();
    while (i < pattern.size()) {
        const char c = pattern[i];
        size_t next = i + 1;
        char literal = c;
        if (c == '\\') {
            if (i + 1 >= pattern.size() || !std::ispunct(static_cast<unsigned char>(pattern[i + 1]))) break;
            literal = pattern[i + 1];
            next = i + 2;
        } else if (std::strchr("[](){}.*+?|^$", c) != nullptr) {
            break;
        }
        // A quantified character is not part of every match.
        if (next < pattern.size() && std::strchr("*?{+", pattern[next]) != nullptr) break;
        opening += literal;
        i = next;
    }
    return opening;
}

std::string uncounted_scan_opening(const std::string& pattern) {
    std::vector<Piece> pieces;
    if (!split(pattern, pieces)) return "";
    for (const Piece& piece : pieces) {
        if (piece.unboundedGreedy && piece.end == piece.begin + 1 && pattern[piece.begin] == '.') {
            return pattern_literal_opening(pattern);
        }
    }
    return "";
}

bool leading_possessive_run(const std::string& pattern, std::string& opening, std::string& atom) {
    std::vector<Piece> pieces;
    if (!split(pattern, pieces)) return false;
    const std::string_view p(pattern);
    for (size_t k = 0; k < pieces.size(); ++k) {
        const Piece& run = pieces[k];
        const std::string_view quantifier = p.substr(run.end, run.quantifierEnd - run.end);
        if (!run.oneCharacter || (quantifier != "*+" && quantifier != "++")) continue;
        if (!onlyLiteralsBefore(p, pieces, k)) return false;
        opening.clear();
        for (size_t j = 2; j < k; ++j) {
            const std::string_view text = p.substr(pieces[j].begin, pieces[j].end - pieces[j].begin);
            if (isLiteral(p, pieces[j])) opening += listedCharacters(text);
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
bool skippable_run(const std::string& pattern, std::string& opening, std::string& atom) {
    std::vector<Piece> pieces;
    if (!split(pattern, pieces) || pattern.compare(0, 4, "^(?:") != 0) return false;
    const std::string_view p(pattern);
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
            literals += listedCharacters(text);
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
