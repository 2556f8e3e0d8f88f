// The first build of the schema, and the first use of a process-wide query term,
// on two threads of which one already holds the meta registry's lock, as a
// package that imports qorv.vd.command does while it builds. Both must get the
// same object; a watchdog ends the process if they deadlock instead.
#include "commands/AutoGroup.hpp"
#include "schema/MetaPackageQorvCommands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

/// Runs `first` and `importer` on two threads: the importer takes the registry's
/// lock, lets `first` start and reach the build (the lock keeps it waiting),
/// then makes its own call under the lock. Answers both results; a deadlock
/// ends the process with a message.
template <class F>
std::pair<const void*, const void*> raceUnderRegistryLock(F call) {
    std::recursive_mutex& registryLock = rz::zero::meta::MetaRegistry::getInstance()->getMutex();
    std::promise<void> locked;
    std::promise<const void*> firstResult;
    std::promise<const void*> importerResult;
    std::promise<void> released;

    std::thread importer([&] {
        std::unique_lock<std::recursive_mutex> lock(registryLock);
        locked.set_value();
        // Long enough for the other thread to be inside its call, waiting.
        std::this_thread::sleep_for(100ms);
        importerResult.set_value(call());
        lock.unlock();
        released.set_value();
    });
    locked.get_future().wait();
    std::thread first([&] { firstResult.set_value(call()); });

    auto a = firstResult.get_future();
    auto b = importerResult.get_future();
    if (a.wait_for(20s) != std::future_status::ready || b.wait_for(20s) != std::future_status::ready) {
        std::fputs("deadlock: the first call and a call under the registry lock wait for each other\n",
                   stderr);
        std::_Exit(3);
    }
    released.get_future().wait();
    importer.join();
    first.join();
    return {a.get(), b.get()};
}

TEST(FirstBuildLockOrder, SchemaBuiltWhileAnotherThreadHoldsTheRegistryLock) {
    auto [first, importer] = raceUnderRegistryLock(
        [] { return static_cast<const void*>(MetaPackageQorvCommands::getInstance()); });
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, importer);
    EXPECT_EQ(static_cast<const void*>(MetaPackageQorvCommands::getInstance()), first);
}

TEST(FirstBuildLockOrder, QueryTermBuiltWhileAnotherThreadHoldsTheRegistryLock) {
    // The term's first use builds the schema as well.
    auto [first, importer] = raceUnderRegistryLock(
        [] { return static_cast<const void*>(&qorv::vd::command::AutoGroup::numGroups()); });
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, importer);
}

TEST(FirstBuildLockOrder, BaseTermBuiltWhileAnotherThreadHoldsTheRegistryLock) {
    auto [first, importer] = raceUnderRegistryLock(
        [] { return static_cast<const void*>(&qorv::vd::command::AutoGroup::commandSource()); });
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, importer);
}

}  // namespace
