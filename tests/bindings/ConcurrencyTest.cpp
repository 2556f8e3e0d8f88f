// First uses of the scripting adapters' shared state from several threads at
// once. Each case runs in a process of its own, so its first use is the race.
#include "bindings/Adapters.hpp"

#include "support/Threads.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

namespace ki = qorv::vd::command::ki;
namespace core = qorv::vd::core;

TEST(ScriptConcurrency, TheOptionalTypeNameIsFilledOnceWhenThreadsAskFirstTogether) {
    // Half the threads ask as the optional enumeration's adapters do (through
    // its script type name), half ask directly; all must see one filled text.
    std::vector<const char*> seen(vdtest::kThreads);
    vdtest::together([&](int i) {
        seen[static_cast<std::size_t>(i)] = i % 2
                                                ? ki::ScriptTypeName<boost::optional<core::EventScope>>::get()
                                                : ki::optionalTypeName<core::EventScope>();
    });
    for (const char* s : seen) {
        EXPECT_EQ(s, seen.front());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(std::string_view(s), "qorv.vd.core.EventScope");
    }
}

}  // namespace
