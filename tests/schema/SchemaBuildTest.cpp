// The schema build as a process sees it: failure and retry, replacement of an
// earlier root package, and concurrent first calls. Each test runs in its own
// process, so each starts with no schema built.
#include "schema/MetaPackageQorvCommands.hpp"
#include "schema/errors/Messages.hpp"
#include "diagram/editor/command/MetaPackageDiagramRegistry.hpp"
#include "qorv/vd/MetaPackages.hpp"

#include <boost/uuid/string_generator.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace rz::zero;
using namespace rz::zero::meta;
using Msg = foundation::core::except::IMsgIDException;

namespace {

boost::uuids::uuid rootUuid() { return boost::uuids::string_generator()(MetaPackageQorvCommands::kRootUuid); }

std::size_t registryElementCount() { return MetaRegistry::getInstance()->getModel().getImpl()->size(); }

}  // namespace

TEST(SchemaBuild, MissingUInteger64FailsThenRetries) {
    MetaRegistry* registry = MetaRegistry::getInstance();
    // Make the imported packages exist first, so the count below is what the
    // failed build must leave behind.
    MetaPackageQorv_vd::getInstance();
    MetaPackageQorv_vd_modelHierarchy::getInstance();
    MetaPackageDiagramRegistry::getInstance();
    const std::size_t before = registryElementCount();
    std::vector<Type> removed = registry->removeTypeForTesting(u"UInteger64");
    ASSERT_FALSE(removed.empty());

    try {
        MetaPackageQorvCommands::getInstance();
        FAIL() << "the build succeeded without UInteger64";
    } catch (const foundation::core::except::Exception<rz0::messages::NoSuchType>& e) {
        const auto& msg = e.GetBaseMsgIDObj();
        EXPECT_EQ(msg.catalog(), "rz0:messages");
        EXPECT_EQ(msg.key(), "NoSuchType");
        ASSERT_EQ(msg.arguments().size(), 1u);
        EXPECT_EQ(std::get<std::u16string>(msg.arguments()[0]), u"UInteger64");
    }
    EXPECT_EQ(registryElementCount(), before);
    EXPECT_FALSE(registry->getModel().getImpl()->findElement(rootUuid()));
    EXPECT_FALSE(registry->getType(u"qorv.vd.command.AutoGroup"));
    EXPECT_FALSE(registry->getRootPackage(MetaPackageQorvCommands::rootUri()));
    EXPECT_FALSE(registry->getModel().getImpl()->inTransaction());

    // Still missing: the next call runs the whole build again and fails again.
    EXPECT_THROW(MetaPackageQorvCommands::getInstance(), foundation::core::except::Exception<rz0::messages::NoSuchType>);
    EXPECT_EQ(registryElementCount(), before);

    for (const Type& t : removed) registry->indexType(t);
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    ASSERT_NE(mp, nullptr);
    EXPECT_TRUE(mp->m_UInteger64);
    EXPECT_TRUE(registry->getModel().getImpl()->findElement(rootUuid()));
    EXPECT_EQ(registry->getType(u"qorv.vd.command.AutoGroup"), Type(mp->m_AutoGroup));
}

TEST(SchemaBuild, ReplacesAnEarlierRootPackage) {
    MetaRegistry* registry = MetaRegistry::getInstance();
    MetaPackageQorv_vd::getInstance();
    MetaPackageQorv_vd_modelHierarchy::getInstance();
    MetaPackageDiagramRegistry::getInstance();
    Package earlier;
    {
        RegistryBuildScope scope(registry);
        Transaction t = registry->getModel().getImpl()->beginTransaction(true);
        earlier = Package::create(registry->getModel(), rootUuid());
        earlier.getImpl()->setUri(MetaPackageQorvCommands::rootUri());
        t.commit();
        registry->registerRootPackage(earlier);
    }
    ASSERT_TRUE(earlier);

    struct Log : ModelListener {
        std::vector<std::string> events;
        void created(ModelElement::Impl& e) override {
            if (events.empty() || events.back() != "created") events.push_back("created");
            (void)e;
        }
        void destroyed(ModelElement::Impl&) override { events.push_back("destroyed"); }
        void committed() override { events.push_back("committed"); }
    } log;
    registry->getModel().getImpl()->addListener(&log);
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    registry->getModel().getImpl()->removeListener(&log);

    EXPECT_FALSE(earlier) << "the earlier root package must be destroyed";
    EXPECT_NE(mp->m_root, earlier);
    EXPECT_EQ(registry->getModel().getImpl()->findElement(rootUuid()), mp->m_root);
    EXPECT_EQ(registry->getRootPackage(MetaPackageQorvCommands::rootUri()), mp->m_root);
    // Destroyed and committed in a transaction of its own, before the build creates anything.
    ASSERT_GE(log.events.size(), 3u);
    EXPECT_EQ(log.events[0], "destroyed");
    EXPECT_EQ(log.events[1], "committed");
    EXPECT_EQ(log.events[2], "created");
    EXPECT_EQ(log.events.back(), "committed");
}

TEST(SchemaBuild, AnInvalidElementWithTheRootUuidIsLeftAlone) {
    MetaRegistry* registry = MetaRegistry::getInstance();
    Package earlier;
    {
        RegistryBuildScope scope(registry);
        Transaction t = registry->getModel().getImpl()->beginTransaction(true);
        earlier = Package::create(registry->getModel(), rootUuid());
        t.commit();
        Transaction d = registry->getModel().getImpl()->beginTransaction(true);
        earlier.getImpl()->destroy();
        d.commit();
    }
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    EXPECT_TRUE(mp->m_root);
    EXPECT_NE(mp->m_root, earlier);
}

TEST(SchemaBuild, ConcurrentFirstCallsGetOneObject) {
    constexpr int kThreads = 8;
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::future<MetaPackageQorvCommands*>> results;
    for (int i = 0; i < kThreads; ++i)
        results.push_back(std::async(std::launch::async, [start] {
            start.wait();
            return MetaPackageQorvCommands::getInstance();
        }));
    go.set_value();
    MetaPackageQorvCommands* first = results[0].get();
    ASSERT_NE(first, nullptr);
    for (int i = 1; i < kThreads; ++i) EXPECT_EQ(results[i].get(), first);
}

TEST(SchemaBuild, BuiltSingletonTakesNoLock) {
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    std::promise<void> locked, release;
    std::thread holder([&] {
        std::lock_guard lock(MetaRegistry::getInstance()->getMutex());
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    auto again = std::async(std::launch::async, [] { return MetaPackageQorvCommands::getInstance(); });
    bool returned = again.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    release.set_value();
    holder.join();
    ASSERT_TRUE(returned) << "getInstance() waited for the registry lock after the build";
    EXPECT_EQ(again.get(), mp);
}
