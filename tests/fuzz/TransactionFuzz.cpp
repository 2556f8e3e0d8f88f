// Random programs of transactions over elements of every class, checked after
// every step against a plain model (the program of the transaction model
// test, tests/commands/TransactionModel.hpp): any input is a program, and a
// mismatch aborts with the program that led to it.
#include "commands/TransactionModel.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = txnmodel::runProgram(data, size, 400);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s", problem.c_str());
        std::abort();
    }
    return 0;
}
