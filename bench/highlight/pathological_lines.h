#pragma once
#include <string>
#include <vector>

// Single lines meant to find a grammar's worst case: long runs of one
// character, unclosed strings and comments, operator soup and deep nesting,
// each as long as the longest line the editor still tokenizes.
struct pathological_line {
    std::string name;
    std::string text;
};

std::vector<pathological_line> pathological_lines(size_t length);
