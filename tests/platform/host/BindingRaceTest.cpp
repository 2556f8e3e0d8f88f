// Host objects that threads share through the binding registry while each lets
// its own arrays go: the end of the last array and a new announcement of the
// same object meet, and each host object still ends exactly once.
#include "host/Array.hpp"
#include "host/hq.hpp"
#include "host/script/Driver.hpp"
#include "host/xobs/BindingRegistry.hpp"
#include "host/xobs/ClassInfo.hpp"
#include "host/xobs/Package.hpp"
#include "host/xobs/Testing.hpp"
#include "support/Threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

using xobs::XOBInterface;
using xobs::factory::basic::BindingRegistry;
using xobs::script::Driver;
using xobs::script::Value;

const char* const kClass = "test.race.Shared";

xobs::XOBInternedName className() { return xobs::internal::makeInterned(kClass); }

/// An object bound the way a plug-in binds a shared one (a meta-class): who is
/// told a binding is new takes a reference for it, and the class's
/// destroyInstance gives it back when remove answers true.
struct Shared {
    std::atomic<long> references{0};
};

/// What the class's destroyInstance saw over all host objects, and what it does
/// before it removes the binding. The class stays shipped after a test, so its
/// information refers to nothing a test owns.
struct Watch {
    std::atomic<long> calls{0}, givenBack{0}, strays{0};
    std::function<void(XOBInterface*)> whileEnding;
};
Watch& watch() {
    static Watch w;
    return w;
}

class SharedInfo final : public xobs::factory::XobsFactoryClassInfo {
public:
    SharedInfo() : XobsFactoryClassInfo("Shared", kClass) {}

    void initializeClass(xobs::XOBClass*) override {}
    int reservedQuery1() const override { return 0; }
    void destroyInstance(XOBInterface* host, void* bound) override {
        Watch& w = watch();
        w.calls.fetch_add(1);
        if (w.whileEnding) w.whileEnding(host);
        if (bound && BindingRegistry::remove(bound)) {
            w.givenBack.fetch_add(1);
            if (static_cast<Shared*>(bound)->references.fetch_sub(1) < 1) w.strays.fetch_add(1);
        }
    }
    bool reservedQuery3() const override { return true; }
};

class BindingRaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        xobs::testing::resetHost();
        xobs::installShippedClassInfo(kClass, std::make_unique<SharedInfo>());
        for (auto* count : {&watch().calls, &watch().givenBack, &watch().strays}) count->store(0);
        m_arrays = hqLiveArrays();
        m_objects = XOBInterface::liveObjects();
        m_bindings = BindingRegistry::size();
    }
    void TearDown() override {
        EXPECT_EQ(hqLiveArrays(), m_arrays) << "host arrays leaked";
        EXPECT_EQ(XOBInterface::liveObjects(), m_objects) << "host objects leaked";
        EXPECT_EQ(BindingRegistry::size(), m_bindings) << "bindings leaked";
        watch().whileEnding = nullptr;
        xobs::testing::resetHost();
    }

    /// `object` as a script is handed it, taking the binding's reference when new.
    static Value announce(Shared& object, long* made = nullptr) {
        bool isNew = false;
        Value v(BindingRegistry::announce(&object, className(), isNew));
        if (isNew) {
            object.references.fetch_add(1);
            if (made) ++*made;
        }
        return v;
    }

    Watch& m_watch = watch();
    long m_arrays = 0, m_objects = 0;
    std::size_t m_bindings = 0;
};

TEST_F(BindingRaceTest, ThreadsAnnouncingAndLettingGoEndEachHostObjectOnce) {
    Shared shared;
    constexpr int kRounds = 5000;
    std::vector<long> made(vdtest::kThreads, 0);
    std::atomic<long> wrong{0};
    vdtest::together([&](int i) {
        for (int round = 0; round < kRounds; ++round) {
            Value v = announce(shared, &made[static_cast<std::size_t>(i)]);
            if (!v.object() || v.object()->getBoundObject(className()) != &shared) wrong.fetch_add(1);
        }
    });
    long total = 0;
    for (long m : made) total += m;
    EXPECT_EQ(wrong.load(), 0) << "handed a host object not bound to the object";
    EXPECT_GT(total, 0);
    EXPECT_EQ(m_watch.calls.load(), total) << "one destroyInstance per host object made";
    EXPECT_EQ(m_watch.givenBack.load(), total) << "each ending host object removed its own binding";
    EXPECT_EQ(m_watch.strays.load(), 0) << "a reference given back before it was taken";
    EXPECT_EQ(shared.references.load(), 0);
    EXPECT_FALSE(BindingRegistry::isBound(&shared));
}

TEST_F(BindingRaceTest, AnObjectAnnouncedWhileItsHostObjectEndsGetsANewOne) {
    // The meeting of the race, on one thread: the last array is gone and the
    // host object's destroyInstance has not yet removed its binding.
    Shared shared;
    XOBInterface* ending = nullptr;
    Value again;
    watch().whileEnding = [&](XOBInterface* host) {
        if (ending) return;
        ending = host;
        again = announce(shared);
    };
    { Value first = announce(shared); }
    ASSERT_NE(ending, nullptr);
    ASSERT_NE(again.object(), nullptr);
    EXPECT_NE(again.object(), ending) << "the ending host object is not handed out again";
    EXPECT_EQ(again.object()->getBoundObject(className()), &shared);
    EXPECT_EQ(BindingRegistry::hostObjectOf(&shared), again.object()) << "the new binding stays";
    EXPECT_EQ(m_watch.givenBack.load(), 1) << "the ending one removed its own binding";
    EXPECT_EQ(shared.references.load(), 1) << "the new binding's reference";

    Driver::release(again);
    EXPECT_EQ(m_watch.calls.load(), 2);
    EXPECT_EQ(m_watch.givenBack.load(), 2);
    EXPECT_EQ(shared.references.load(), 0);
    EXPECT_FALSE(BindingRegistry::isBound(&shared));
}

TEST_F(BindingRaceTest, AHostObjectEndingInsideAnothersEndLeavesItsBindingToIt) {
    // The outer host object's destroyInstance lets the last array of another
    // go before it removes its own binding.
    Shared outer, inner;
    Value innerValue = announce(inner);
    XOBInterface* const innerHost = innerValue.object();
    watch().whileEnding = [&](XOBInterface* host) {
        if (host != innerHost) Driver::release(innerValue);
    };
    { Value v = announce(outer); }
    EXPECT_EQ(m_watch.calls.load(), 2);
    EXPECT_EQ(m_watch.givenBack.load(), 2) << "each removed its own binding";
    EXPECT_EQ(outer.references.load(), 0);
    EXPECT_EQ(inner.references.load(), 0);
    EXPECT_FALSE(BindingRegistry::isBound(&outer));
    EXPECT_FALSE(BindingRegistry::isBound(&inner));
}

}  // namespace
