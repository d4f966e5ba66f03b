#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace lanefall::testing {

// A case's words as a parameterised test's name: run together, each capitalised, letters and
// digits only ("2 songs, NP" becomes "2SongsNP"), so a test keeps its name from build to build.
inline std::string CaseName(std::string_view words) {
    std::string name;
    bool wordStart = true;
    for (char c : words) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) == 0) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(u)) : c;
        wordStart = false;
    }
    return name;
}

// The name generator of cases that print themselves (PrintTo).
struct NamedAsPrinted {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return CaseName(::testing::PrintToString(info.param));
    }
};

}  // namespace lanefall::testing
