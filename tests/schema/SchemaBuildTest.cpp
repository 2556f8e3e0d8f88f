// The schema build as a process sees it: failure and retry, replacement of an
// earlier root package, and concurrent first calls. Each test runs in its own
// process, so each starts with no schema built.
#include "ExpectedSchema.hpp"
#include "diagram/editor/command/MetaPackageDiagramRegistry.hpp"
#include "qorv/vd/MetaPackages.hpp"
#include "schema/MetaPackageQorvCommands.hpp"
#include "schema/errors/Messages.hpp"

#include <gtest/gtest.h>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <chrono>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace rz::zero;
using namespace rz::zero::meta;
using Msg = foundation::core::except::IMsgIDException;

namespace {

boost::uuids::uuid rootUuid() { return boost::uuids::string_generator()(MetaPackageQorvCommands::kRootUuid); }

std::size_t registryElementCount() { return MetaRegistry::getInstance()->getModel().getImpl()->size(); }

/// Keeps a counted handle to every element created in the registry model while
/// it listens, so that the test can look at them after a failed build.
struct CreatedElements : ModelListener {
    std::vector<ModelElement> elements;
    void created(ModelElement::Impl& e) override { elements.emplace_back(&e); }

    std::set<std::string> uuids() const {
        std::set<std::string> out;
        for (const ModelElement& e : elements) out.insert(boost::uuids::to_string(e.getImpl()->getUuid()));
        return out;
    }
    std::size_t countNamed(const std::u16string& name) const {
        std::size_t n = 0;
        for (const ModelElement& e : elements)
            if (auto* m = dynamic_cast<MetaElementImpl*>(e.getImpl()); m && m->getName() == name) ++n;
        return n;
    }
};

/// The lookup of "UInteger64" fails after every class and property of the
/// package was created, and before the test package: the build created the
/// root, three packages, 25 classes and 43 properties, and nothing else.
void expectFailedAfterTheLastProperty(const CreatedElements& created) {
    const std::set<std::string> uuids = created.uuids();
    for (const auto& c : expected::kExpectedClasses) {
        if (std::string(c.name) == "Unknown")
            EXPECT_EQ(uuids.count(c.uuid), 0u) << "the test class was created before the failure";
        else
            EXPECT_EQ(uuids.count(c.uuid), 1u) << c.name << " was not created before the failure";
    }
    for (const auto& p : expected::kExpectedProperties)
        EXPECT_EQ(uuids.count(p.uuid), 1u) << p.uuid << " was not created before the failure";
    EXPECT_EQ(uuids.count(expected::kRootUuid), 1u);
    EXPECT_EQ(created.countNamed(u"command"), 1u);
    EXPECT_EQ(created.countNamed(u"test"), 0u);
    EXPECT_EQ(created.elements.size(), 1u + 3u + 25u + 43u);
}

/// Whether another thread can take the registry's lock right now.
bool registryLockIsFree() {
    return std::async(std::launch::async,
                      [] {
                          std::unique_lock lock(MetaRegistry::getInstance()->getMutex(), std::try_to_lock);
                          return lock.owns_lock();
                      })
        .get();
}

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

    Model::Impl* model = registry->getModel().getImpl();
    CreatedElements created;
    model->addListener(&created);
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
    model->removeListener(&created);

    expectFailedAfterTheLastProperty(created);

    // Nothing of it remains: rolled back out of the model, every handle of the
    // singleton given back, the lock and the thaw released.
    EXPECT_EQ(registryElementCount(), before);
    for (const ModelElement& e : created.elements) {
        EXPECT_FALSE(e);
        EXPECT_FALSE(model->findElement(e.getImpl()->getUuid()));
        // Classes stay in the registry's name index, which skips invalid types.
        if (!dynamic_cast<Class::Impl*>(e.getImpl())) {
            EXPECT_EQ(e.getImpl()->refCount(), 1);
        }
    }
    EXPECT_FALSE(model->findElement(rootUuid()));
    EXPECT_FALSE(registry->getType(u"qorv.vd.command.AutoGroup"));
    EXPECT_FALSE(registry->getRootPackage(MetaPackageQorvCommands::rootUri()));
    EXPECT_FALSE(model->inTransaction());
    EXPECT_TRUE(model->getFreezer().isFrozen());
    EXPECT_TRUE(registryLockIsFree());

    // Still missing: the next call runs the whole build again and fails again.
    CreatedElements again;
    model->addListener(&again);
    EXPECT_THROW(MetaPackageQorvCommands::getInstance(),
                 foundation::core::except::Exception<rz0::messages::NoSuchType>);
    model->removeListener(&again);
    expectFailedAfterTheLastProperty(again);
    EXPECT_EQ(registryElementCount(), before);
    EXPECT_TRUE(registryLockIsFree());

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
    // Registered under a URI of its own, so that its unregistration shows
    // apart from the new root package's registration.
    const std::u16string earlierUri = u"http://schemas.qorv.vd/rz0/QorvCommands/earlier";
    Package earlier;
    {
        RegistryBuildScope scope(registry);
        Transaction t = registry->getModel().getImpl()->beginTransaction(true);
        earlier = Package::create(registry->getModel(), rootUuid());
        earlier.getImpl()->setUri(earlierUri);
        t.commit();
        registry->registerRootPackage(earlier);
    }
    ASSERT_TRUE(earlier);
    ASSERT_EQ(registry->getRootPackage(earlierUri), earlier);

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
    // The destroyed package tests false anyway: look for the registration itself.
    EXPECT_EQ(registry->getRootPackage(earlierUri).getImpl(), nullptr)
        << "the earlier root package must be unregistered";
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

/// A root package as an earlier build of this package leaves it (a copy of the
/// library loaded before, say): registered under the root URI, with the package
/// "command" and a class and property under the UUIDs the new build gives them.
struct EarlierBuild : AbstractMetaPackage {
    Package root;
    Package command;
    Class autoGroup;
    Property numGroups;

    EarlierBuild() {
        MetaRegistry* registry = MetaRegistry::getInstance();
        RegistryBuildScope scope(registry);
        Transaction t = registry->getModel().getImpl()->beginTransaction(true);
        root = Package::create(registry->getModel(), rootUuid());
        root.getImpl()->setUri(MetaPackageQorvCommands::rootUri());
        command = createPackage(u"command", MetaPackageQorvCommands::rootUri() + u"/qorv.vd.command");
        command.getImpl()->setParentPackage(root);
        autoGroup =
            createClass(u"AutoGroup", "qorv.vd.command.AutoGroup", false, expected::kExpectedClasses[0].uuid);
        autoGroup.getImpl()->setOwningPackage(command);
        numGroups =
            createProperty(u"numGroups", ValueFlags::Single, false, expected::kExpectedProperties[0].uuid);
        numGroups.getImpl()->setOwningType(StructuredType(autoGroup));
        registry->registerTypeNames(Type(autoGroup), "qorv::vd::command::AutoGroup",
                                    "qorv.vd.command.AutoGroup", "");
        t.commit();
        registerRootPackage(root);
    }
};

TEST(SchemaBuild, ReplacesAWholeEarlierBuildUnderTheSameUuids) {
    MetaPackageQorv_vd::getInstance();
    MetaPackageQorv_vd_modelHierarchy::getInstance();
    MetaPackageDiagramRegistry::getInstance();
    const EarlierBuild earlier;
    ASSERT_STREQ(expected::kExpectedClasses[0].name, "AutoGroup");

    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();

    // The earlier root package went with everything in it, so the new build's
    // class and property could take their UUIDs and names.
    EXPECT_FALSE(earlier.root);
    EXPECT_FALSE(earlier.command);
    EXPECT_FALSE(earlier.autoGroup);
    EXPECT_FALSE(earlier.numGroups);
    MetaRegistry* registry = MetaRegistry::getInstance();
    Model::Impl* model = registry->getModel().getImpl();
    EXPECT_EQ(model->findElement(rootUuid()), mp->m_root);
    EXPECT_EQ(model->findElement(boost::uuids::string_generator()(expected::kExpectedClasses[0].uuid)),
              mp->m_AutoGroup);
    EXPECT_EQ(model->findElement(boost::uuids::string_generator()(expected::kExpectedProperties[0].uuid)),
              mp->m_AutoGroup_numGroups);
    EXPECT_EQ(registry->getRootPackage(MetaPackageQorvCommands::rootUri()), mp->m_root);
    EXPECT_EQ(registry->getType(u"qorv.vd.command.AutoGroup"), Type(mp->m_AutoGroup));
    EXPECT_EQ(registry->getClassByName("qorv.vd.command.AutoGroup"), mp->m_AutoGroup);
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

TEST(SchemaBuild, InstantiateStepsTakeTheLockAndThawThemselves) {
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    MetaRegistry* registry = MetaRegistry::getInstance();
    Model::Impl* model = registry->getModel().getImpl();
    ASSERT_TRUE(model->getFreezer().isFrozen());
    const Package built = mp->m_qorv;

    std::promise<void> locked, release;
    std::thread holder([&] {
        std::lock_guard lock(registry->getMutex());
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    // The step runs in a transaction of its caller, on a frozen model, while
    // another thread holds the registry lock: it has to wait for the lock, and
    // it can create only under a thaw of its own, which it gives back.
    auto step = std::async(std::launch::async, [&] {
        std::optional<Transaction> t(model->beginTransaction(true));
        mp->instantiate_qorv(registry);
        const bool frozenAfter = model->getFreezer().isFrozen();
        const bool created = static_cast<bool>(mp->m_qorv) && mp->m_qorv != built;
        Model::Thawer thaw = registry->getFreezer().thaw();
        t.reset();  // roll the extra package back
        return frozenAfter && created;
    });
    const bool waited = step.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout;
    release.set_value();
    holder.join();
    EXPECT_TRUE(step.get()) << "the step did not create under its own thaw, or did not give the thaw back";
    EXPECT_TRUE(waited) << "the step ran while another thread held the registry lock";
    EXPECT_TRUE(registryLockIsFree());
    mp->m_qorv = built;
}
