// First uses from several threads at once: the cached primitive type handles
// of the type tests and the schema behind the element classes are filled once,
// and every thread sees them filled. Each case runs in a process of its own.
#include "Support.hpp"

#include "support/Threads.hpp"

namespace cmdtest {
namespace {

using vdtest::kThreads;
using vdtest::together;

TEST(Concurrency, FirstTypeTestsFillTheCachedPrimitiveTypesOnce) {
    // Values made before any type test ran: the four handles are still empty.
    const Value values[] = {boxed(u"UInteger64", std::uint64_t{1}), boxed(u"UUID", boost::uuids::uuid{}),
                            boxed(u"String", std::u16string(u"s")), boxed(u"Boolean", true)};
    ASSERT_FALSE(rz::zero::meta::StandardTypes::uuidMeta.getImpl());
    std::atomic<int> failures{0};
    together([&](int) {
        for (int round = 0; round < 200; ++round) {
            try {
                values[0].checkCompatible<std::uint64_t>();
                values[1].checkCompatible<boost::uuids::uuid>();
                values[2].checkCompatible<std::u16string>();
                values[3].checkCompatible<bool>();
            } catch (...) {
                failures.fetch_add(1);
            }
        }
    });
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(rz::zero::meta::StandardTypes::uuidMeta.getImpl(), values[1].getType().getImpl());
    EXPECT_EQ(rz::zero::meta::StandardTypes::booleanMeta.getImpl(), values[3].getType().getImpl());
}

TEST(Concurrency, ElementsOfEveryClassAreMadeFromSeveralThreadsOnFirstUse) {
    std::vector<Model> models(kThreads);
    for (auto& m : models) m = Model::create();
    std::vector<const Class*> seen(kThreads);
    together([&](int i) {
        // Each thread has a model of its own: models are not shared between threads.
        vc::ReorderNodes e = vc::ReorderNodes::create(models[i], rz::zero::ElementImpl::generateNewUuid());
        e->setBefore(true);
        e.getImpl()->setPropertyValue(MetaPackageQorvCommands::getInstance()->m_ReorderNodes_into,
                                      boxed(u"Boolean", true), Tag::PUBLIC_ACCESS);
        seen[i] = &e.getImpl()->getMetaClass();
    });
    for (const Class* c : seen) EXPECT_EQ(c, &vc::ReorderNodes::metaClass());
}

}  // namespace
}  // namespace cmdtest
