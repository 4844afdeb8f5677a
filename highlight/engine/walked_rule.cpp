#include "highlight/engine/walked_rule.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

using op_kind = walked_rule::op_kind;

constexpr uint32_t most_interval = 16;
constexpr size_t most_ops = 4096;
// Any count past walk_most_cost hands the match over: higher ones are kept
// at this, which fits the tables.
constexpr unsigned most_turn_cost = walk_most_cost + 1;
constexpr uint32_t unbounded = UINT32_MAX;

struct Alternatives;

// One item of a sequence: a class, '^', '$', or a group, with how often it
// repeats.
struct Term {
    enum class kind { take, line_start, line_end, group } what = kind::take;
    uint16_t cls = 0;
    group_kind group = group_kind::plain;
    uint16_t capture = 0;  // the group's number where its region is kept
    std::unique_ptr<Alternatives> body;
    uint32_t lower = 1;
    uint32_t upper = 1;
    repeat_mode mode = repeat_mode::greedy;
};

struct Alternatives {
    std::vector<std::vector<Term>> sequences;
};

bool nullable(const Alternatives& alternatives);

bool nullable(const Term& term) {
    if (term.lower == 0) return true;
    switch (term.what) {
        case Term::kind::take:
            return false;
        case Term::kind::line_start:
        case Term::kind::line_end:
            return true;
        case Term::kind::group:
            return term.group == group_kind::ahead || term.group == group_kind::not_ahead || nullable(*term.body);
    }
    return true;
}

bool nullable(const Alternatives& alternatives) {
    for (const std::vector<Term>& sequence : alternatives.sequences) {
        bool all = true;
        for (const Term& term : sequence) all = all && nullable(term);
        if (all) return true;
    }
    return false;
}

class Reader {
public:
    Reader(const pattern_form& form, walked_rule& rule, size_t from, size_t to, bool captures)
        : form_(form), rule_(rule), k_(from), end_(to), captures_(captures) {}

    bool read(Alternatives& top) { return alternatives(top) && k_ == end_; }

private:
    const pattern_piece& piece() const { return form_.pieces[k_]; }

    bool alternatives(Alternatives& into) {
        into.sequences.emplace_back();
        while (k_ < end_ && piece().kind != piece_kind::close) {
            if (piece().kind == piece_kind::bar) {
                ++k_;
                into.sequences.emplace_back();
                continue;
            }
            Term term;
            if (!this->term(term)) return false;
            into.sequences.back().push_back(std::move(term));
        }
        return true;
    }

    bool term(Term& term) {
        const pattern_piece& at = piece();
        if (at.kind == piece_kind::open) {
            const group_kind kind = at.group;
            if (kind != group_kind::capture && kind != group_kind::plain && kind != group_kind::atomic &&
                kind != group_kind::ahead && kind != group_kind::not_ahead) {
                return false;
            }
            if (!at.quantifiers.empty()) return false;
            ++k_;
            term.what = Term::kind::group;
            term.group = kind;
            const bool opaque = kind == group_kind::ahead || kind == group_kind::not_ahead || kind == group_kind::atomic;
            // Read before this group is numbered: repeated possessively
            // itself, it is refused too (below).
            const uint16_t groupsBefore = rule_.groups;
            if (kind == group_kind::capture && captures_) {
                if (opaque_ > 0) return false;
                term.capture = ++rule_.groups;
            }
            term.body = std::make_unique<Alternatives>();
            opaque_ += opaque ? 1 : 0;
            if (!alternatives(*term.body) || k_ >= end_ || piece().kind != piece_kind::close) return false;
            opaque_ -= opaque ? 1 : 0;
            // A look-ahead repeated is refused: it takes nothing to repeat.
            if ((kind == group_kind::ahead || kind == group_kind::not_ahead) && !piece().quantifiers.empty()) {
                return false;
            }
            // A possessive repeat is walked as an atomic group, and a kept
            // group in it refused as in one.
            if (rule_.groups != groupsBefore && !piece().quantifiers.empty() &&
                piece().quantifiers[0].mode == repeat_mode::possessive) {
                return false;
            }
        } else if (at.kind == piece_kind::line_start || at.kind == piece_kind::line_end) {
            // A position alone: the library reads nothing past it.
            if (!at.quantifiers.empty()) return false;
            term.what = at.kind == piece_kind::line_start ? Term::kind::line_start : Term::kind::line_end;
        } else {
            std::bitset<128> takes;
            if (!simple_item_piece(form_, at) || !simple_item_takes(std::string(form_.text_of(at)), takes)) {
                return false;
            }
            term.cls = static_cast<uint16_t>(rule_.classes.size());
            rule_.classes.push_back(takes);
        }
        if (!quantifier(piece(), term)) return false;
        ++k_;
        return !(term.upper > 1 && nullable(*termBody(term)));
    }

    // A repeated group's body, or null for a class (which is never empty).
    static const Alternatives* termBody(const Term& term) {
        static const Alternatives nonEmpty = [] {
            Alternatives one;
            one.sequences.emplace_back();
            one.sequences.back().emplace_back();
            return one;
        }();
        return term.what == Term::kind::group ? term.body.get() : &nonEmpty;
    }

    // One quantifier; intervals greedy and bounded, as Ruby's syntax reads
    // "{n}?" and "{n,m}+" otherwise than other quantifiers do.
    bool quantifier(const pattern_piece& at, Term& term) const {
        if (at.quantifiers.size() > 1) return false;
        if (at.quantifier_end < form_.text.size() && form_.text[at.quantifier_end] == '{') return false;
        if (at.quantifiers.empty()) return true;
        const pattern_quantifier& q = at.quantifiers[0];
        term.mode = q.mode;
        switch (q.mark) {
            case '?':
                term.lower = 0, term.upper = 1;
                return true;
            case '*':
                term.lower = 0, term.upper = unbounded;
                return true;
            case '+':
                term.lower = 1, term.upper = unbounded;
                return true;
            case '{':
                if (q.mode != repeat_mode::greedy) return false;
                term.lower = q.lower_given ? q.lower : 0;
                term.upper = q.upper_given ? q.upper : (q.comma ? unbounded : term.lower);
                return term.lower <= most_interval && (term.upper == unbounded || term.upper <= most_interval) &&
                       term.lower <= term.upper && term.upper > 0;
            default:
                return false;
        }
    }

    const pattern_form& form_;
    walked_rule& rule_;
    size_t k_;
    size_t end_;
    bool captures_;
    unsigned opaque_ = 0;  // look-aheads and atomic groups the reader is within
};

class Writer {
public:
    explicit Writer(walked_rule& rule) : ops_(rule.ops) {}

    void alternatives(const Alternatives& alternatives) {
        std::vector<size_t> toEnd;
        for (size_t i = 0; i < alternatives.sequences.size(); ++i) {
            const bool last = i + 1 == alternatives.sequences.size();
            size_t split = 0;
            if (!last) {
                split = emit(op_kind::split);
                ops_[split].a = here();
            }
            for (const Term& term : alternatives.sequences[i]) this->term(term);
            if (!last) {
                toEnd.push_back(emit(op_kind::jump));
                ops_[split].b = here();
            }
        }
        for (const size_t jump : toEnd) ops_[jump].a = here();
    }

    size_t emit(op_kind kind) {
        ops_.push_back(walked_rule::op{kind});
        return ops_.size() - 1;
    }

    uint16_t here() const { return static_cast<uint16_t>(ops_.size()); }

    // Intervals nested in intervals multiply: past most_ops the rule is
    // refused, and nothing more is written.
    bool full() const { return ops_.size() > most_ops; }

private:
    void term(const Term& term) {
        if (term.mode == repeat_mode::possessive) {
            // Taken as a whole, as an atomic group takes its body.
            const size_t atomic = emit(op_kind::atomic);
            ops_[atomic].a = here();
            repeated(term);
            emit(op_kind::done);
            ops_[atomic].b = here();
            return;
        }
        repeated(term);
    }

    void repeated(const Term& term) {
        if (full()) return;
        for (uint32_t i = 0; i < term.lower; ++i) once(term);
        const bool lazy = term.mode == repeat_mode::lazy;
        if (term.upper == unbounded) {
            const uint16_t loop = here();
            const size_t split = emit(op_kind::split);
            const uint16_t body = here();
            once(term);
            const size_t back = emit(op_kind::jump);
            ops_[back].a = loop;
            choose(split, body, here(), lazy);
            return;
        }
        // Nested, as (?:x(?:x)?)?: each further one only after the one before.
        std::vector<size_t> splits;
        for (uint32_t i = term.lower; i < term.upper; ++i) {
            splits.push_back(emit(op_kind::split));
            ops_[splits.back()].a = here();
            once(term);
        }
        for (const size_t split : splits) choose(split, ops_[split].a, here(), lazy);
    }

    void choose(size_t split, uint16_t body, uint16_t out, bool lazy) {
        ops_[split].a = lazy ? out : body;
        ops_[split].b = lazy ? body : out;
    }

    void once(const Term& term) {
        if (full()) return;
        switch (term.what) {
            case Term::kind::take:
                ops_[emit(op_kind::take)].a = term.cls;
                return;
            case Term::kind::line_start:
                emit(op_kind::line_start);
                return;
            case Term::kind::line_end:
                emit(op_kind::line_end);
                return;
            case Term::kind::group:
                break;
        }
        if (term.capture != 0) {
            ops_[emit(op_kind::group_open)].a = term.capture;
            alternatives(*term.body);
            ops_[emit(op_kind::group_close)].a = term.capture;
            return;
        }
        if (term.group == group_kind::capture || term.group == group_kind::plain) {
            alternatives(*term.body);
            return;
        }
        const op_kind kind = term.group == group_kind::ahead       ? op_kind::ahead
                             : term.group == group_kind::not_ahead ? op_kind::not_ahead
                                                                   : op_kind::atomic;
        const size_t opening = emit(kind);
        ops_[opening].a = here();
        alternatives(*term.body);
        emit(op_kind::done);
        ops_[opening].b = here();
    }

    std::vector<walked_rule::op>& ops_;
};

// The matching close of the group opened at piece `open`, or 0.
size_t closeOf(const pattern_form& form, size_t open) {
    size_t depth = 0;
    for (size_t k = open; k < form.pieces.size(); ++k) {
        const piece_kind kind = form.pieces[k].kind;
        if (kind == piece_kind::open && form.pieces[k].group != group_kind::comment &&
            form.pieces[k].group != group_kind::options) {
            ++depth;
        } else if (kind == piece_kind::close && --depth == 0) {
            return k;
        }
    }
    return 0;
}

// Worked out once per op; a loop comes back to an op only after a take,
// so only a walk that takes nothing could meet itself, and is read as `any`.
walked_rule::starts startsOf(walked_rule& rule, size_t pc, std::vector<uint8_t>& state) {
    enum : uint8_t { unknown, visiting, known };
    if (state[pc] == known) return rule.starts_of[pc];
    if (state[pc] == visiting) return walked_rule::starts{{}, true};
    state[pc] = visiting;
    walked_rule::starts found;
    const walked_rule::op op = rule.ops[pc];
    switch (op.kind) {
        case op_kind::take:
            found.bytes = rule.classes[op.a];
            break;
        case op_kind::split: {
            const walked_rule::starts first = startsOf(rule, op.a, state);
            const walked_rule::starts second = startsOf(rule, op.b, state);
            found.bytes = first.bytes | second.bytes;
            found.any = first.any || second.any;
            break;
        }
        case op_kind::jump:
            found = startsOf(rule, op.a, state);
            break;
        case op_kind::group_open:
        case op_kind::group_close:
            found = startsOf(rule, pc + 1, state);
            break;
        default:
            found.any = true;
            break;
    }
    rule.starts_of[pc] = found;
    state[pc] = known;
    return found;
}

bool canStart(const walked_rule& rule, uint16_t pc, unsigned byte) {
    const walked_rule::starts& starts = rule.starts_of[pc];
    return starts.any || (byte < 0x80 && starts.bytes[byte]);
}

uint16_t throughJumps(const walked_rule& rule, uint16_t pc) {
    for (size_t hops = 0; rule.ops[pc].kind == op_kind::jump && hops < rule.ops.size(); ++hops) pc = rule.ops[pc].a;
    return pc;
}

// Follows a turn taking `byte` through a jump or a take; false where the
// take is not its only one or does not take the byte.
bool alongTurn(const walked_rule& rule, const walked_rule::op& op, unsigned byte, uint16_t& pc, bool& taken) {
    if (op.kind == op_kind::jump) {
        pc = op.a;
        return true;
    }
    if (taken || !rule.classes[op.a].test(byte)) return false;
    taken = true;
    ++pc;
    return true;
}

// Whether `byte` is one whole turn of the loop whose split is at `loop`:
// from the loop's body each choice is told by the byte alone, one take
// takes it, and jumps alone lead back. Nothing saved on such a turn could
// ever be come back to with success but the loop's way out: where that
// cannot start with the byte, it fails there; where it ends the walk, the
// way out saved at the turn that ends the run is the one come back to.
bool oneTurn(const walked_rule& rule, uint16_t loop, unsigned byte) {
    const walked_rule::op& head = rule.ops[loop];
    const uint16_t out = head.b;
    if (canStart(rule, out, byte) && rule.ops[throughJumps(rule, out)].kind != op_kind::done) return false;
    uint16_t pc = head.a;
    bool taken = false;
    for (size_t hops = 0; hops <= rule.ops.size(); ++hops) {
        if (taken && pc == loop) return true;
        const walked_rule::op& op = rule.ops[pc];
        switch (op.kind) {
            case op_kind::jump:
            case op_kind::take:
                if (!alongTurn(rule, op, byte, pc, taken)) return false;
                continue;
            case op_kind::split: {
                if (taken) return false;
                const walked_rule::starts& first = rule.starts_of[op.a];
                const walked_rule::starts& second = rule.starts_of[op.b];
                if (first.any || second.any) return false;
                const bool a = first.bytes.test(byte);
                const bool b = second.bytes.test(byte);
                if (a == b) return false;
                pc = a ? op.a : op.b;
                continue;
            }
            default:
                return false;
        }
    }
    return false;
}

// The choices the library could save from an op before it takes a byte:
// on a branch that fails before its first take, each of them is come back
// to, so this is what a choice not walked here would have cost it. Paths
// that meet are counted once for each, erring high.
unsigned choicesBeforeTake(const walked_rule& rule, uint16_t pc, std::vector<int>& known, unsigned depth = 0) {
    if (known[pc] >= 0) return static_cast<unsigned>(known[pc]);
    const auto most_counted = static_cast<unsigned>(most_ops);
    if (depth > rule.ops.size()) return most_counted;
    const walked_rule::op& op = rule.ops[pc];
    unsigned most = 0;
    if (op.kind == op_kind::jump) {
        most = choicesBeforeTake(rule, op.a, known, depth + 1);
    } else if (op.kind == op_kind::group_open || op.kind == op_kind::group_close || op.kind == op_kind::line_start) {
        most = choicesBeforeTake(rule, static_cast<uint16_t>(pc + 1), known, depth + 1);
    } else if (op.kind == op_kind::split) {
        most = std::min(most_counted, 1 + choicesBeforeTake(rule, op.a, known, depth + 1) +
                                          choicesBeforeTake(rule, op.b, known, depth + 1));
    }
    known[pc] = static_cast<int>(most);
    return most;
}

// What one turn of a loop counts: `now` for the choices left out that the
// library tries first and fails at once, `owed` for those it would save and
// come back to only on a return past the turn.
struct TurnCost {
    unsigned now = 0;
    unsigned owed = 0;
    unsigned steps = 0;
    bool saves = false;  // whether the loop's split saves its other choice
};

// Where a split leaves a choice out, what it counts now or owes.
void leaveOut(const walked_rule& rule, const walked_rule::op& split, bool first, TurnCost& turn) {
    if (first) {
        turn.owed += rule.unwalked_cost[split.b];
    } else {
        turn.now += rule.unwalked_cost[split.a];
    }
}

// One turn of the loop whose split is at `loop`, taking `byte`, as the walk
// would make it op by op: the split and every split in the body told by the
// byte alone (a split both of whose choices could start with it ends the
// search, save the loop's own), one take, then jumps alone back.
bool turnOf(const walked_rule& rule, uint16_t loop, unsigned byte, TurnCost& turn) {
    const walked_rule::op& head = rule.ops[loop];
    turn = TurnCost{};
    turn.steps = 1;  // arriving back at the split
    uint16_t pc = head.a;
    if (!canStart(rule, head.b, byte)) {
        leaveOut(rule, head, true, turn);
    } else if (!canStart(rule, head.a, byte)) {
        leaveOut(rule, head, false, turn);
        pc = head.b;
    } else {
        turn.saves = true;
    }
    bool taken = false;
    for (size_t hops = 0; hops <= rule.ops.size(); ++hops) {
        if (pc == loop) return taken;
        const walked_rule::op& op = rule.ops[pc];
        ++turn.steps;
        switch (op.kind) {
            case op_kind::jump:
            case op_kind::take:
                if (!alongTurn(rule, op, byte, pc, taken)) return false;
                continue;
            case op_kind::split:
                if (taken) return false;
                if (!canStart(rule, op.b, byte)) {
                    leaveOut(rule, op, true, turn);
                    pc = op.a;
                } else if (!canStart(rule, op.a, byte)) {
                    leaveOut(rule, op, false, turn);
                    pc = op.b;
                } else {
                    return false;
                }
                continue;
            default:
                return false;
        }
    }
    return false;
}

void findTurns(walked_rule& rule) {
    // Only a loop's split is come back to: a jump back leads to it.
    std::vector<bool> loops(rule.ops.size());
    for (size_t pc = 0; pc < rule.ops.size(); ++pc) {
        if (rule.ops[pc].kind == op_kind::jump && rule.ops[pc].a < pc) loops[rule.ops[pc].a] = true;
    }
    for (size_t pc = 0; pc < rule.ops.size(); ++pc) {
        walked_rule::op& op = rule.ops[pc];
        if (op.kind != op_kind::split || !loops[pc]) continue;
        walked_rule::turn_table table{};
        bool any = false;
        for (unsigned byte = 0; byte < 128; ++byte) {
            // A run's bytes are passed before the split looks at a byte.
            if (op.run != walked_rule::no_run && rule.runs[op.run].test(byte)) continue;
            TurnCost turn;
            if (!turnOf(rule, static_cast<uint16_t>(pc), byte, turn)) continue;
            table[byte] = walked_rule::turn_step{static_cast<uint16_t>(std::min(turn.now, most_turn_cost)),
                                                 static_cast<uint16_t>(std::min(turn.owed, most_turn_cost)),
                                                 static_cast<uint16_t>(turn.steps), true, turn.saves};
            any = true;
        }
        if (!any) continue;
        op.turn = static_cast<uint16_t>(rule.turns.size());
        rule.turns.push_back(table);
    }
}

// Each split's choice by byte, read once per split when walking instead of
// the first bytes of both its choices; splits alike share one table.
void findChoices(walked_rule& rule) {
    std::map<walked_rule::choice_table, uint16_t> known;
    for (size_t pc = 0; pc < rule.ops.size(); ++pc) {
        walked_rule::op& op = rule.ops[pc];
        if (op.kind != op_kind::split) continue;
        walked_rule::choice_table table;
        for (unsigned byte = 0; byte <= walked_rule::subject_end; ++byte) {
            // A byte beyond ASCII is the library's to read: nothing is left out.
            using choice = walked_rule::choice;
            table[byte] = choice::both;
            if (byte >= 0x80 && byte != walked_rule::subject_end) continue;
            if (!canStart(rule, op.b, byte)) {
                table[byte] = choice::first;
            } else if (!canStart(rule, op.a, byte)) {
                table[byte] = choice::other;
            }
        }
        const auto [at, added] = known.try_emplace(table, static_cast<uint16_t>(rule.choices.size()));
        if (added) rule.choices.push_back(table);
        op.choice = at->second;
        op.a_cost = rule.unwalked_cost[op.a];
        op.b_cost = rule.unwalked_cost[op.b];
    }
}

void findRuns(walked_rule& rule) {
    std::vector<int> known(rule.ops.size(), -1);
    rule.unwalked_cost.resize(rule.ops.size());
    for (size_t pc = 0; pc < rule.ops.size(); ++pc) {
        rule.unwalked_cost[pc] = static_cast<uint16_t>(1 + choicesBeforeTake(rule, static_cast<uint16_t>(pc), known));
    }
    for (size_t pc = 0; pc < rule.ops.size(); ++pc) {
        if (rule.ops[pc].kind != op_kind::split) continue;
        std::bitset<128> run;
        for (unsigned byte = 0; byte < 128; ++byte) {
            if (oneTurn(rule, static_cast<uint16_t>(pc), byte)) run.set(byte);
        }
        if (run.none()) continue;
        // The most any of its bytes counts. Its way out, where the split
        // saves it, ends the walk: it is owed all the same, erring high.
        unsigned now = 0;
        unsigned owed = 0;
        for (unsigned byte = 0; byte < 128; ++byte) {
            if (!run.test(byte)) continue;
            TurnCost turn;
            if (!turnOf(rule, static_cast<uint16_t>(pc), byte, turn)) {
                turn.now = turn.owed = most_turn_cost;
            } else if (turn.saves) {
                turn.owed += rule.unwalked_cost[rule.ops[pc].b];
            }
            now = std::max(now, turn.now);
            owed = std::max(owed, turn.owed);
        }
        rule.ops[pc].run = static_cast<uint16_t>(rule.runs.size());
        rule.runs.push_back(run);
        rule.run_now.push_back(static_cast<uint16_t>(std::min(now, most_turn_cost)));
        rule.run_owed.push_back(static_cast<uint16_t>(std::min(owed, most_turn_cost)));
    }
}

enum class walked { matched, none, ask_library };

// A choice saved, with what the walk owed when it was saved; or (pc undo)
// a group's slot to give back on a return.
struct Frame {
    uint16_t pc;
    uint16_t slot;
    uint32_t owed;
    size_t pos;
};

// Past this, owing more is not followed: the walk hands over.
constexpr size_t most_owed = UINT32_MAX / 2;

constexpr uint16_t undo = UINT16_MAX;
constexpr size_t unset = SIZE_MAX;

struct Walk {
    const walked_rule& rule;
    const unsigned char* bytes;
    size_t end;
    size_t origin;  // the subject's start, where a caret always holds
    // The retries the library would count on the same walk, erring high: a
    // return to each choice saved, and each choice left out since it could
    // not start with the byte, which the library may save all the same. One
    // it tries first fails at once and counts at once. One it would try
    // after the choice walked is owed: it counts only where the walk comes
    // back past it (or fails), and is forgotten where the walk it sits in
    // ends with a match, since the library would never come back to it.
    size_t cost = 0;
    size_t owed = 0;
    unsigned steps = 0;
    // Shared by every walk and reused: one thread, one walk at a time
    // (line_tokenizer.h).
    static inline std::vector<Frame> saved;
    // Per kept group g (from 1): where it opened last, and its region, at
    // 3 * (g - 1) and the two after.
    static inline std::vector<size_t> slots;

    // From op `pc` at `pos` to the first `done`; where it ends in `to`.
    walked run(uint16_t pc, size_t pos, size_t& to) {
        const size_t base = saved.size();
        const walked_rule::op* const ops = rule.ops.data();
        const std::bitset<128>* const classes = rule.classes.data();
        const walked_rule::choice_table* const choices = rule.choices.data();
        const unsigned char* const bytes = this->bytes;
        const size_t end = this->end;
        // Counted in locals, which the frames written cannot alias, and
        // given back on every way out.
        size_t cost = this->cost;
        size_t owed = this->owed;
        const size_t owedBefore = owed;
        unsigned steps = this->steps;
        struct GiveBack {
            Walk& walk;
            const size_t& cost;
            const size_t& owed;
            const unsigned& steps;
            ~GiveBack() {
                walk.cost = cost;
                walk.owed = owed;
                walk.steps = steps;
            }
        } giveBack{*this, cost, owed, steps};
        for (;;) {
            if (++steps > walk_most_steps) return leave(base, walked::ask_library);
            const walked_rule::op& op = ops[pc];
            bool ok = true;
            switch (op.kind) {
                case op_kind::take:
                    if (pos < end && bytes[pos] >= 0x80) return leave(base, walked::ask_library);
                    ok = pos < end && classes[op.a][bytes[pos]];
                    if (ok) ++pos, ++pc;
                    break;
                case op_kind::loop: {
                    // Read once: the frames saved below could alias the op.
                    const uint16_t runIndex = op.run;
                    const walked_rule::turn_table* turns =
                        op.turn == walked_rule::no_run ? nullptr : &rule.turns[op.turn];
                    const uint16_t other = op.b;
                    for (;;) {
                        if (runIndex != walked_rule::no_run) {
                            const std::bitset<128>& run = rule.runs[runIndex];
                            const size_t from = pos;
                            while (pos < end && bytes[pos] < 0x80 && run[bytes[pos]]) ++pos;
                            cost += (pos - from) * rule.run_now[runIndex];
                            owed += (pos - from) * rule.run_owed[runIndex];
                        }
                        if (turns == nullptr || pos >= end || bytes[pos] >= 0x80) break;
                        const walked_rule::turn_step& turn = (*turns)[bytes[pos]];
                        if (!turn.turns) break;
                        // Counted and saved as the ops one by one would; the
                        // limits are passed within the turn or not at all.
                        if (turn.saves) saved.push_back(Frame{other, 0, static_cast<uint32_t>(owed), pos});
                        cost += turn.now;
                        owed += turn.owed;
                        steps += turn.steps;
                        ++pos;
                        if (cost > walk_most_cost || steps > walk_most_steps || owed > most_owed) {
                            return leave(base, walked::ask_library);
                        }
                    }
                    if (owed > most_owed) return leave(base, walked::ask_library);
                    [[fallthrough]];
                }
                case op_kind::split:
                    // Past the subject's end no take succeeds.
                    switch (choices[op.choice][pos < end ? bytes[pos] : walked_rule::subject_end]) {
                        case walked_rule::choice::first:
                            owed += op.b_cost;
                            pc = op.a;
                            break;
                        case walked_rule::choice::other:
                            cost += op.a_cost;
                            pc = op.b;
                            break;
                        case walked_rule::choice::both:
                            saved.push_back(Frame{op.b, 0, static_cast<uint32_t>(owed), pos});
                            pc = op.a;
                            break;
                    }
                    break;
                case op_kind::jump:
                    pc = op.a;
                    break;
                case op_kind::line_start:
                    // Past the start, after a line feed but not at the
                    // subject's end, as the library has it.
                    ok = pos == origin || (pos < end && bytes[pos - 1] == '\n');
                    ++pc;
                    break;
                case op_kind::line_end:
                    ok = pos == end || bytes[pos] == '\n';
                    ++pc;
                    break;
                case op_kind::group_open:
                    keep(static_cast<uint16_t>(3 * (op.a - 1)), pos);
                    ++pc;
                    break;
                case op_kind::group_close: {
                    const auto at = static_cast<uint16_t>(3 * (op.a - 1));
                    keep(static_cast<uint16_t>(at + 1), slots[at]);
                    keep(static_cast<uint16_t>(at + 2), pos);
                    ++pc;
                    break;
                }
                case op_kind::ahead:
                case op_kind::not_ahead:
                case op_kind::atomic: {
                    // Where the body of a negative look-ahead fails, the
                    // library comes back to what follows it: one retry.
                    ++cost;
                    size_t after = pos;
                    this->cost = cost;
                    this->owed = owed;
                    this->steps = steps;
                    const walked inner = run(op.a, pos, after);
                    cost = this->cost;
                    owed = this->owed;
                    steps = this->steps;
                    if (inner == walked::ask_library) return leave(base, inner);
                    ok = (inner == walked::matched) == (op.kind != op_kind::not_ahead);
                    if (op.kind == op_kind::atomic) pos = after;
                    pc = op.b;
                    break;
                }
                case op_kind::done:
                    // What this run saved or owes is dropped with it: the
                    // library never comes back into a look-ahead or an
                    // atomic group that matched.
                    to = pos;
                    owed = owedBefore;
                    return leave(base, walked::matched);
            }
            if (cost > walk_most_cost) return leave(base, walked::ask_library);
            if (ok) continue;
            for (;;) {
                if (saved.size() == base) {
                    // Every choice left out since the run began is come back to.
                    cost += owed - owedBefore;
                    owed = owedBefore;
                    return cost > walk_most_cost ? walked::ask_library : walked::none;
                }
                const Frame back = saved.back();
                saved.pop_back();
                if (back.pc == undo) {
                    slots[back.slot] = back.pos;
                    continue;
                }
                cost += 1 + (owed - back.owed);
                owed = back.owed;
                if (cost > walk_most_cost) return leave(base, walked::ask_library);
                pc = back.pc;
                pos = back.pos;
                break;
            }
        }
    }

    // Sets a group's slot, to be given back on a return past this point.
    static void keep(uint16_t slot, size_t value) {
        saved.push_back(Frame{undo, slot, 0, slots[slot]});
        slots[slot] = value;
    }

    static walked leave(size_t base, walked outcome) {
        saved.resize(base);
        return outcome;
    }
};

}  // namespace

std::unique_ptr<walked_rule> walked_rule_read(const pattern_form& form, bool captures) {
    const std::vector<pattern_piece>& pieces = form.pieces;
    if (pieces.size() < 3 || pieces[0].kind != piece_kind::line_start || pieces[0].quantifier_end != 1 ||
        pieces[1].kind != piece_kind::open || pieces[1].group != group_kind::plain) {
        return nullptr;
    }
    const size_t close = closeOf(form, 1);
    if (close + 1 != pieces.size() || pieces[close].quantifier_end != form.text.size() ||
        !pieces[close].quantifiers.empty()) {
        return nullptr;
    }
    auto rule = std::make_unique<walked_rule>();
    Alternatives top;
    if (!Reader(form, *rule, 2, close, captures).read(top)) return nullptr;
    Writer writer(*rule);
    writer.alternatives(top);
    writer.emit(op_kind::done);
    if (rule->ops.size() > most_ops) return nullptr;
    rule->starts_of.resize(rule->ops.size());
    std::vector<uint8_t> state(rule->ops.size(), 0);
    for (size_t pc = 0; pc < rule->ops.size(); ++pc) startsOf(*rule, pc, state);
    findRuns(*rule);
    findTurns(*rule);
    findChoices(*rule);
    // Only a loop passes runs and turns before its choice.
    for (walked_rule::op& op : rule->ops) {
        if (op.kind == op_kind::split && (op.run != walked_rule::no_run || op.turn != walked_rule::no_run)) {
            op.kind = op_kind::loop;
        }
    }
    return rule;
}

simple_outcome walked_rule_match(const walked_rule& rule, const char* text, size_t end, size_t start,
                                 match_buffer& match, size_t* retries) {
    Walk walk{rule, reinterpret_cast<const unsigned char*>(text), end, start};
    if (rule.groups != 0) Walk::slots.assign(3 * static_cast<size_t>(rule.groups), unset);
    size_t to = start;
    switch (walk.run(0, start, to)) {
        case walked::matched: {
            const auto limit = static_cast<int64_t>(end - start);
            match.resize(rule.groups + 1);
            match.set(0, 0, static_cast<int64_t>(to - start), limit);
            for (uint16_t g = 1; g <= rule.groups; ++g) {
                const size_t from = Walk::slots[3 * (g - 1) + 1];
                const size_t until = Walk::slots[3 * (g - 1) + 2];
                if (until == unset) {
                    match.set(g, -1, -1, limit);
                } else {
                    match.set(g, static_cast<int64_t>(from - start), static_cast<int64_t>(until - start), limit);
                }
            }
            if (retries != nullptr) *retries = walk.cost;
            return simple_outcome::matched;
        }
        case walked::none:
            // The library's last return: to the end of its stack, where a
            // match fails.
            if (walk.cost + 1 > walk_most_cost) return simple_outcome::ask_library;
            if (retries != nullptr) *retries = walk.cost + 1;
            return simple_outcome::none;
        case walked::ask_library:
            break;
    }
    return simple_outcome::ask_library;
}
