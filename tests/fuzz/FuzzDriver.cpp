// The stand-in for libFuzzer where there is none: feeds the fuzz target a fixed
// set of pseudo-random inputs, the same on every run, or replays the files named
// on the command line (inputs that libFuzzer saved).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr std::size_t kMaxLength = 4096;

int replay(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    const std::vector<std::uint8_t> input{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(input.data(), input.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        int failed = 0;
        for (int i = 1; i < argc; ++i) failed |= replay(argv[i]);
        return failed;
    }
    std::vector<std::uint8_t> input;
    for (std::uint64_t run = 0; run < VD_FUZZ_DRIVER_RUNS; ++run) {
        std::mt19937_64 random(run);
        // Short inputs often, long ones now and then, as mutation finds them.
        const std::size_t length = random() % (run % 8 == 0 ? kMaxLength : 256);
        input.resize(length);
        for (auto& byte : input) byte = static_cast<std::uint8_t>(random());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%llu inputs\n", static_cast<unsigned long long>(VD_FUZZ_DRIVER_RUNS));
    return 0;
}
