// The seeded driver of the script-input fuzz target: a bounded number of
// random inputs, the same every run, through the same checks.
#include "fuzz/ScriptInputs.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(ScriptInputs, SeededInputsRunClean) {
    std::mt19937 rng(0x5C217);
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::uint8_t> input(rng() % 96);
        for (auto& b : input) b = static_cast<std::uint8_t>(rng());
        scriptfuzz::runOne(input.data(), input.size());
    }
}

}  // namespace
