/*
 * Compares a header sent by a client with a command's pattern, ignoring case. HeaderMatches
 * settles common commands by direct comparison. For the rest it takes the '?' off both sides and a
 * leading ':' off the header, cuts the pattern into nodes and the header into words, and lets
 * MatchFrom pair them. Nodes and words are views into the two arguments and are used only during
 * the call.
 */
#include "scpi/HeaderPattern.h"

#include <cctype>
#include <string>
#include <vector>

namespace pelmora::ctl {

namespace {

struct Node {
    std::string_view mnemonic;
    bool optional = false;
};

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
}

// Ends before the first lowercase letter: "VOLTage" gives "VOLT", and a mnemonic without lowercase
// letters is its own short form.
std::string_view ShortForm(std::string_view mnemonic) {
    std::size_t n = 0;
    while (n < mnemonic.size() &&
           !std::islower(static_cast<unsigned char>(mnemonic[n]))) {
        ++n;
    }
    return mnemonic.substr(0, n);
}

// "[SOURce:]CURRent[:LEVel]" as SOURce (optional), CURRent, LEVel (optional).
std::vector<Node> PatternNodes(std::string_view pattern) {
    std::vector<Node> nodes;
    bool optional = false;
    std::size_t start = std::string_view::npos;
    const auto end = [&](std::size_t at) {
        if (start != std::string_view::npos && at > start) {
            nodes.push_back({pattern.substr(start, at - start), optional});
        }
        start = std::string_view::npos;
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '[' || c == ']' || c == ':') {
            // Must come before optional changes, so that the node just finished keeps the setting
            // it began under: the '[' after CURRent first closes CURRent as required and then
            // marks what follows as optional.
            end(i);
            if (c == '[') optional = true;
            if (c == ']') optional = false;
        } else if (start == std::string_view::npos) {
            start = i;
        }
    }
    end(pattern.size());
    return nodes;
}

std::vector<std::string_view> HeaderWords(std::string_view header) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    // Runs one step past the last character to push the last word. "A::B" or a trailing ':' yields
    // an empty word, which HeaderMatches refuses.
    for (std::size_t i = 0; i <= header.size(); ++i) {
        if (i == header.size() || header[i] == ':') {
            words.push_back(header.substr(start, i - start));
            start = i + 1;
        }
    }
    return words;
}

bool MatchFrom(const std::vector<Node>& nodes, std::size_t n,
               const std::vector<std::string_view>& words, std::size_t w) {
    if (n == nodes.size()) return w == words.size();
    // An optional node is first left out, then tried as the next word. For "CURR" against
    // "[SOURce:]CURRent[:LEVel]", SOURce is left out, CURR pairs with CURRent, LEVel is left out,
    // and nodes and words end together.
    if (nodes[n].optional && MatchFrom(nodes, n + 1, words, w)) return true;
    return w < words.size() && MnemonicMatches(nodes[n].mnemonic, words[w]) &&
           MatchFrom(nodes, n + 1, words, w + 1);
}

}  // namespace

bool MnemonicMatches(std::string_view mnemonic, std::string_view word) {
    return SameLetters(mnemonic, word) || SameLetters(ShortForm(mnemonic), word);
}

bool HeaderMatches(std::string_view pattern, std::string_view header) {
    if (pattern.starts_with('*')) return SameLetters(pattern, header);
    const bool query = pattern.ends_with('?');
    // A query and a command can share their nodes, so the '?' must stand on both sides or on
    // neither.
    if (header.ends_with('?') != query) return false;
    if (query) {
        pattern.remove_suffix(1);
        header.remove_suffix(1);
    }
    if (header.starts_with(':')) header.remove_prefix(1);
    if (header.empty()) return false;
    const auto words = HeaderWords(header);
    for (const auto word : words) {
        if (word.empty()) return false;
    }
    return MatchFrom(PatternNodes(pattern), 0, words, 0);
}

}  // namespace pelmora::ctl
