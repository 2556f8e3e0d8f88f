// Scripts on several threads at once: first uses of the adapters' shared state,
// and host objects that threads share while each lets its own go. Each case runs
// in a process of its own, so its first use is the race.
#include "ScriptFixture.hpp"

#include "bindings/Adapters.hpp"
#include "commands/AutoGroup.hpp"
#include "support/Threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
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

namespace bindings_test {
namespace {

using qorv::vd::command::AutoGroup;

// Rounds per thread: enough for one thread's last answer to end the shared
// host object while another thread is being handed it, many times over.
constexpr int kRounds = 3000;

/// Scripts on vdtest::kThreads threads, each with a model and a command of its
/// own, ask the command's class for its meta-class kRounds times, letting each
/// answer go at once; answers how many answers `wrong` tells apart.
template <class Wrong>
int askForTheMetaClassOnThreads(Wrong wrong) {
    std::atomic<int> wrongAnswers{0};
    vdtest::together([&](int) {
        rz::zero::Model model = rz::zero::Model::create();
        std::vector<Value> args;
        args.emplace_back(rz::zero::ki::announceModel(model));
        Value command = Driver::construct("qorv.vd.command.AutoGroup", args);
        for (int round = 0; round < kRounds; ++round)
            if (wrong(Driver::callStatic("qorv.vd.command.AutoGroup", "StaticMetaClass")))
                wrongAnswers.fetch_add(1, std::memory_order_relaxed);
    });
    return wrongAnswers.load();
}

TEST_F(ScriptTest, ScriptsOnThreadsAskOneClassForItsMetaClassOverAndOver) {
    // Every script has a model and a command of its own, and asks the command's
    // class for its meta-class, letting each answer go at once: the meta-class's
    // host object is shared, so it ends and is made anew while others ask.
    rz::zero::meta::Class::Impl* meta = AutoGroup::metaClass().getImpl();
    const std::int32_t before = meta->refCount();
    const xobs::XOBInternedName metaClassName = interned("rz.zero.meta.Class");
    const int wrong = askForTheMetaClassOnThreads([&](const std::vector<Value>& answer) {
        return answer.size() != 1 || !answer[0].object() ||
               answer[0].object()->getBoundObject(metaClassName) != meta;
    });
    EXPECT_EQ(wrong, 0) << "answers without the meta-class bound";
    EXPECT_EQ(meta->refCount(), before) << "each binding's reference given back once";
    EXPECT_FALSE(BindingRegistry::isBound(meta));
}

TEST_F(ScriptTest, ScriptsOnThreadsAreHandedTheOneMetaClassObjectWhileItIsKept) {
    // While one answer is kept, the shared host object lives throughout: every
    // script is handed that one host object, and the binding's single reference
    // to the meta-class stays as it is.
    rz::zero::meta::Class::Impl* meta = AutoGroup::metaClass().getImpl();
    const std::int32_t before = meta->refCount();
    int wrong = 0;
    {
        std::vector<Value> kept = Driver::callStatic("qorv.vd.command.AutoGroup", "StaticMetaClass");
        xobs::XOBInterface* const shared = kept.at(0).object();
        wrong = askForTheMetaClassOnThreads([&](const std::vector<Value>& answer) {
            return answer.size() != 1 || answer[0].object() != shared || meta->refCount() != before + 1;
        });
    }
    EXPECT_EQ(wrong, 0) << "another host object, or another count of references";
    EXPECT_EQ(meta->refCount(), before);
    EXPECT_FALSE(BindingRegistry::isBound(meta));
}

}  // namespace
}  // namespace bindings_test
