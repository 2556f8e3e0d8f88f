// A model-based test of transactions: a program of random steps over elements
// of every command class and of the test package (typed and reflective sets,
// UUID sequences, composites, element sets with each kind of upkeep and with
// pending proxies, creation and destruction), in frames nested to depth 3 that
// commit or roll back, and undo of committed transactions. After every step the
// elements must read as a plain model of them says: plain values per element
// and property, with a copy of the whole model per open frame and per
// transaction that undo can take back. The seeded tests and the fuzz target
// run the same program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace txnmodel {

/// Runs the program that `data` spells, at most `maxSteps` steps: the first
/// byte chooses whether a listener watches the model (which makes every setter
/// open a transaction of its own), every step reads its choices from the bytes
/// that follow, zeros once they are used up. Answers the first mismatch between
/// the elements and the plain model, with the steps that led to it; empty when
/// there is none.
std::string runProgram(const std::uint8_t* data, std::size_t size, int maxSteps);

}  // namespace txnmodel
