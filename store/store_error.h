#pragma once
#include <string>

// A store failure as a value: the description and its details, which the
// programs print as "<description>, <details>".
struct StoreError {
    std::string description;
    std::string userInfo;
};
