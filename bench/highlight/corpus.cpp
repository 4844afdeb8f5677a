/*
 * Loads sample texts through a tab-separated index and grows a sample by appending altered copies.
 * Loading stops at the first bad index line or unreadable file and drops the samples already read;
 * an index without entries also gives an empty list, but leaves error untouched. Growing passes
 * one random generator through all copies in turn, so each copy's digits depend on the draws
 * before it.
 */
#include "bench/highlight/corpus.h"

#include <fstream>
#include <random>
#include <sstream>

namespace {

bool read_file(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_word(char c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_'; }

// camelCase or snake_case words are the sample's own names, seldom a
// language's keywords, so renaming them keeps the text realistic.
bool is_compound_name(const std::string& word) {
    if (word.size() < 5 || !is_letter(word[0])) return false;
    // Stops before the last character, so "planB" does not count while "planBy" does.
    for (size_t i = 1; i + 1 < word.size(); ++i) {
        if (word[i] == '_' && is_letter(word[i + 1])) return true;
        if (word[i] >= 'A' && word[i] <= 'Z' && word[i - 1] >= 'a' && word[i - 1] <= 'z') return true;
    }
    return false;
}

std::string vary(const std::string& sample, size_t copy, std::mt19937& random) {
    std::string out;
    out.reserve(sample.size() + sample.size() / 8);
    // Suffixes repeat every 97 copies: copy 98 appends "1", as copy 1 does.
    const std::string suffix = std::to_string(copy % 97);
    size_t i = 0;
    while (i < sample.size()) {
        const char c = sample[i];
        // Digits are redrawn one by one, so lengths hold; those in a word taken whole below, as in
        // "utf8", stay.
        if (c >= '0' && c <= '9') {
            out += static_cast<char>('0' + random() % 10);
            ++i;
        } else if (is_letter(c) && (i == 0 || !is_word(sample[i - 1]))) {
            size_t end = i;
            while (end < sample.size() && is_word(sample[end])) ++end;
            const std::string word = sample.substr(i, end - i);
            out += word;
            // Copy 0 keeps its names; the same name gets the same suffix throughout a copy, so its
            // uses still match.
            if (copy > 0 && is_compound_name(word)) out += suffix;
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    // Keeps the next copy from joining this one's last line.
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

}  // namespace

std::vector<language_sample> load_samples(const std::string& index_path, std::string& error) {
    std::vector<language_sample> samples;
    std::string index;
    if (!read_file(index_path, index)) {
        error = "cannot read the sample index " + index_path;
        return {};
    }
    // Without a slash, npos + 1 wraps to 0 and the folder is empty, leaving file names relative to
    // the working directory.
    const std::string folder = index_path.substr(0, index_path.find_last_of('/') + 1);
    std::istringstream lines(index);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            error = "no tab in the index line \"" + line + "\"";
            return {};
        }
        language_sample sample{line.substr(0, tab), {}};
        const std::string file = folder + line.substr(tab + 1);
        if (!read_file(file, sample.text)) {
            error = "cannot read the sample " + file;
            return {};
        }
        samples.push_back(std::move(sample));
    }
    return samples;
}

std::string grow_corpus(const std::string& sample, size_t target_bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string corpus;
    corpus.reserve(target_bytes + 2 * sample.size());
    // An empty sample would never reach the target, so it ends the loop at once.
    for (size_t copy = 0; corpus.size() < target_bytes && !sample.empty(); ++copy) corpus += vary(sample, copy, random);
    return corpus;
}
