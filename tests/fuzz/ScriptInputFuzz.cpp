// libFuzzer entry over the script-facing inputs (see ScriptInputs.hpp).
#include "ScriptInputs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    scriptfuzz::runOne(data, size);
    return 0;
}
