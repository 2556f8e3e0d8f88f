// One script-facing input, decoded from bytes and run against the library: a
// UUID text, initial values of a nested creation, or a host value of any kind
// written to a property. Shared by the fuzz target and the seeded driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace scriptfuzz {

/// Runs one input. Every refusal must be one of the messages scripts are meant
/// to see, and the host's arrays, objects and bindings and the elements'
/// references must be back where they were; anything else aborts with a
/// description of what went wrong (the fuzzer's crash, the driver's failure).
void runOne(const std::uint8_t* data, std::size_t size);

}  // namespace scriptfuzz
