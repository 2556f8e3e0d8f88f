// Every allocation of the first schema build, and of the load hook, made to fail
// in turn: the call that meets the failure raises it, and the next call does
// the whole work, with nothing left over. The first build and the load hook's
// once flag are final for a process, so each failure point is tried in a
// child process of its own. The factories the schema registers are tried the
// same way, in this process: a failed call gives back all it took.
#include "support/FailingAllocator.hpp"
#include "support/Sanitizers.hpp"

#include "commands/Commands.hpp"
#include "host/hq.hpp"
#include "host/xobs/Package.hpp"
#include "host/xobs/Testing.hpp"
#include "rz/Model.hpp"
#include "rz/meta/Meta.hpp"
#include "schema/Factories.hpp"
#include "schema/LoadHooks.hpp"
#include "schema/MetaPackageQorvCommands.hpp"
#include "schema/SchemaTable.hpp"

#include <gtest/gtest.h>
#include <boost/uuid/nil_generator.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {

using rz::zero::Model;
using rz::zero::meta::MetaRegistry;

/// What a child reports: 0 when the retry did everything, else a reason.
enum Outcome : int { kDone = 0, kRetryFailed = 10, kIncomplete = 11, kLeaked = 12, kCrashed = 13 };

const char* describe(int outcome) {
    switch (outcome) {
        case kRetryFailed:
            return "the retry raised";
        case kIncomplete:
            return "the retry left the work incomplete";
        case kLeaked:
            return "blocks were left over";
        default:
            return "the child crashed";
    }
}

struct Measure {
    long allocations = 0;  // of the work done once, without failures
    long live = 0;         // blocks it left live
};

/// Runs `child(k)` in a forked process for every k in [1, n], a few at a time,
/// and answers the k whose child did not exit with kDone, with its outcome.
std::vector<std::pair<long, int>> sweep(long n, const std::function<int(long)>& child) {
    constexpr int kParallel = 4;
    std::vector<std::pair<long, int>> failed;
    std::vector<std::pair<pid_t, long>> running;
    auto reap = [&] {
        int status = 0;
        const pid_t pid = ::wait(&status);
        for (auto it = running.begin(); it != running.end(); ++it) {
            if (it->first != pid) continue;
            const int outcome = WIFEXITED(status) ? WEXITSTATUS(status) : kCrashed;
            if (outcome != kDone) failed.emplace_back(it->second, outcome);
            running.erase(it);
            return;
        }
    };
    std::fflush(nullptr);
    for (long k = 1; k <= n; ++k) {
        if (running.size() == kParallel) reap();
        const pid_t pid = ::fork();
        if (pid == 0) std::exit(child(k));  // exit, not _exit: leak checkers run at exit
        if (pid < 0) {
            ADD_FAILURE() << "fork failed";
            break;
        }
        running.emplace_back(pid, k);
    }
    while (!running.empty()) reap();
    return failed;
}

/// Runs `measure` in a forked child and reads back what it measured.
Measure measured(const std::function<Measure()>& measure) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const Measure m = measure();
        const bool written = ::write(fds[1], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
        std::exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    Measure m;
    const bool read = ::read(fds[0], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(read && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the measuring child failed";
    return m;
}

void report(const std::vector<std::pair<long, int>>& failed, long n) {
    std::string text;
    for (std::size_t i = 0; i < failed.size() && i < 20; ++i)
        text += "  allocation " + std::to_string(failed[i].first) + ": " + describe(failed[i].second) + "\n";
    EXPECT_TRUE(failed.empty()) << failed.size() << " of " << n << " failure points went wrong:\n" << text;
}

// ---------------------------------------------------------------------------
// The schema build.

/// Whether the built schema is whole: every class and property of the package
/// table is there, valid and wired, the root package is registered, and every
/// class's registered builder makes an element.
bool schemaIsComplete() {
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    MetaRegistry* registry = MetaRegistry::getInstance();
    if (!mp->m_root || !(registry->getRootPackage(MetaPackageQorvCommands::rootUri()) == mp->m_root))
        return false;
    if (mp->m_root.getImpl()->getImportedPackageURIs().size() != 3) return false;
    Model model = Model::create();
    auto classIsWhole = [&](const schema::ClassRow& row) {
        const rz::zero::meta::Class& cls = mp->*row.member;
        if (!cls || !cls.getImpl()->getSuperclass()) return false;
        if (cls.getImpl()->getOwnedProperties().size() != row.propertyCount) return false;
        for (std::size_t i = 0; i < row.propertyCount; ++i) {
            const rz::zero::meta::Property& p = mp->*row.properties[i].member;
            if (!p || !p.getImpl()->getType() || p.getImpl()->getIndex() != row.properties[i].index)
                return false;
        }
        if (!(registry->getType(cls.getImpl()->getQualifiedName()) == cls)) return false;
        return static_cast<bool>(cls.getImpl()->instantiateBuilder(model)->create(boost::uuids::nil_uuid()));
    };
    for (const schema::ClassRow& row : schema::kCommandClasses)
        if (!classIsWhole(row)) return false;
    for (const schema::ClassRow& row : schema::kTestClasses)
        if (!classIsWhole(row)) return false;
    return true;
}

TEST(AllocationSweep, EveryFailedAllocationOfTheSchemaBuildIsFollowedByAWholeRetry) {
    const Measure clean = measured([] {
        const long start = vdtest::alloc::liveBlocks();
        vdtest::alloc::failAt(0);
        MetaPackageQorvCommands::getInstance();
        return Measure{vdtest::alloc::counted(), vdtest::alloc::liveBlocks() - start};
    });
    ASSERT_GT(clean.allocations, 100);

    const auto failed = sweep(clean.allocations, [&](long k) {
        const long start = vdtest::alloc::liveBlocks();
        vdtest::alloc::failAt(k);
        try {
            MetaPackageQorvCommands::getInstance();
        } catch (...) {
        }
        vdtest::alloc::disarm();
        try {
            MetaPackageQorvCommands::getInstance();
        } catch (...) {
            return kRetryFailed;
        }
        // Left over: whatever the failed build did not give back.
        if (vdtest::alloc::liveBlocks() - start != clean.live) return kLeaked;
        return schemaIsComplete() ? kDone : kIncomplete;
    });
    report(failed, clean.allocations);
}

// ---------------------------------------------------------------------------
// The load hook.

/// Whether both packages are registered and initialise to their classes.
bool packagesAreComplete() {
    xobs::XOBPackage::initializeAll();
    auto classesOf = [](const char* dotted) -> long {
        xobs::XOBPackage* p = xobs::XOBPackage::getPackage(xobs::internal::makeInterned(dotted));
        return p ? static_cast<long>(p->getClasses().size()) : -1;
    };
    return classesOf("qorv.vd.command") == static_cast<long>(std::size(schema::kCommandClasses)) &&
           classesOf("qorv.vd.command.test") == static_cast<long>(std::size(schema::kTestClasses));
}

/// The blocks live once the host's call log, which grows with every call, is emptied.
long liveWithoutTheCallLog() {
    xobs::testing::clearHostCalls();
    return vdtest::alloc::liveBlocks();
}

TEST(AllocationSweep, EveryFailedAllocationOfTheLoadHookIsFollowedByAWholeRetry) {
    if (!vdtest::kCallOnceRetriesAfterAThrow) GTEST_SKIP() << vdtest::kCallOnceRetryUnavailable;
    // The once flag is the one the retry must find unset.
    omSetXobsUsingUSM(false);
    const Measure clean = measured([] {
        const long start = vdtest::alloc::liveBlocks();
        vdtest::alloc::failAt(0);
        VXInitialize_qorv_vd_command();
        const long allocations = vdtest::alloc::counted();
        packagesAreComplete();
        return Measure{allocations, liveWithoutTheCallLog() - start};
    });
    ASSERT_GT(clean.allocations, 4);

    const auto failed = sweep(clean.allocations, [&](long k) {
        const long start = vdtest::alloc::liveBlocks();
        vdtest::alloc::failAt(k);
        try {
            VXInitialize_qorv_vd_command();
        } catch (...) {
        }
        vdtest::alloc::disarm();
        try {
            VXInitialize_qorv_vd_command();
        } catch (...) {
            return kRetryFailed;
        }
        if (!packagesAreComplete()) return kIncomplete;
        return liveWithoutTheCallLog() - start == clean.live ? kDone : kLeaked;
    });
    report(failed, clean.allocations);
}

// ---------------------------------------------------------------------------
// The factories.

/// Reference properties whose element type is a command class, one ordered and
/// unique, one unordered: what the collection factory is asked for.
struct ReferenceProperties : rz::zero::meta::AbstractMetaPackage {
    rz::zero::meta::Property ordered;
    rz::zero::meta::Property unordered;

    ReferenceProperties() {
        MetaRegistry* registry = MetaRegistry::getInstance();
        rz::zero::meta::RegistryBuildScope scope(registry);
        rz::zero::Transaction t = registry->getModel().getImpl()->beginTransaction(true);
        auto make = [&](const char16_t* name, const char* uuid, bool isOrdered) {
            rz::zero::meta::Property p = createProperty(name, rz::zero::ValueFlags::Sequence, false, uuid);
            p.getImpl()->setType(rz::zero::meta::Type(qorv::vd::command::AutoGroup::metaClass()));
            p.getImpl()->setIsOrdered(isOrdered);
            p.getImpl()->setIsUnique(true);
            return p;
        };
        ordered = make(u"ordered", "5eed0000-0000-4000-8000-000000000001", true);
        unordered = make(u"unordered", "5eed0000-0000-4000-8000-000000000002", false);
        t.commit();
    }
};

TEST(AllocationSweep, EveryFailedAllocationOfAFactoryGivesBackWhatItTook) {
    using qorv::vd::command::AutoGroup;
    MetaPackageQorvCommands::getInstance();
    const ReferenceProperties properties;
    Model model = Model::create();
    const AutoGroup owner = AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid());

    struct Case {
        const char* what;
        const rz::zero::meta::Property* property;  // the one whose reference a collection takes
        std::function<void()> make;                // makes the object and deletes it again
    };
    const Case cases[] = {
        {"a sequence", &properties.ordered,
         [&] { delete schema::collectionFactory<AutoGroup>(owner, properties.ordered); }},
        {"a set", &properties.unordered,
         [&] { delete schema::collectionFactory<AutoGroup>(owner, properties.unordered); }},
        {"a builder", nullptr, [&] { schema::builderFactory<AutoGroup>(model); }},
    };
    for (const Case& c : cases) {
        const auto propertyRefs = c.property ? c.property->getImpl()->refCount() : 0;
        const auto ownerRefs = owner.getImpl()->refCount();
        long failures = 0;
        for (long k = 1;; ++k) {
            const long live = vdtest::alloc::liveBlocks();
            vdtest::alloc::failAt(k);
            bool threw = false;
            try {
                c.make();
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            const bool injected = vdtest::alloc::injected();
            vdtest::alloc::disarm();
            EXPECT_EQ(threw, injected) << c.what << ", allocation " << k;
            EXPECT_EQ(vdtest::alloc::liveBlocks(), live) << c.what << ", allocation " << k;
            if (c.property) {
                EXPECT_EQ(c.property->getImpl()->refCount(), propertyRefs) << c.what << ", allocation " << k;
            }
            EXPECT_EQ(owner.getImpl()->refCount(), ownerRefs) << c.what << ", allocation " << k;
            if (!injected) break;
            ++failures;
        }
        // A collection and its adapter are two allocations at least.
        EXPECT_GE(failures, c.property ? 2 : 1) << c.what;
    }
}

}  // namespace
