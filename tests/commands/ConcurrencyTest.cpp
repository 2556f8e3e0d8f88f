// First uses from several threads at once: the framework's primitive type
// handles of the type tests and the schema behind the element classes are
// filled once, and every thread sees them filled. Each case runs in a process
// of its own.
#include "Support.hpp"

#include "support/Threads.hpp"

namespace cmdtest {
namespace {

using vdtest::kThreads;
using vdtest::together;

TEST(Concurrency, FirstTypeTestsFromSeveralThreadsFillEachFrameworkHandleWithOneReference) {
    // Values made before any type test ran: the four handles are still empty.
    const Value values[] = {boxed(u"UInteger64", std::uint64_t{1}), boxed(u"UUID", boost::uuids::uuid{}),
                            boxed(u"String", std::u16string(u"s")), boxed(u"Boolean", true)};
    rz::zero::meta::PrimitiveType* const handles[] = {
        &rz::zero::meta::StandardTypes::uinteger64Meta, &rz::zero::meta::StandardTypes::uuidMeta,
        &rz::zero::meta::StandardTypes::stringMeta, &rz::zero::meta::StandardTypes::booleanMeta};
    std::vector<std::int32_t> base;
    for (std::size_t i = 0; i < std::size(values); ++i) {
        ASSERT_FALSE(handles[i]->getImpl()) << i;
        base.push_back(values[i].getType().getImpl()->refCount());
    }
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    // The first uses of the process, then twice more after a host emptied the handles.
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        std::atomic<int> failures{0};
        together([&](int) {
            // Each thread writes the properties of elements in a model of its own.
            const Model model = Model::create();
            vc::AutoGroup group = vc::AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
            vc::RenameGroup rename = vc::RenameGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
            vc::ReorderNodes reorder =
                vc::ReorderNodes::create(model, rz::zero::ElementImpl::generateNewUuid());
            for (int round = 0; round < 200; ++round) {
                try {
                    values[0].checkCompatible<std::uint64_t>();
                    values[1].checkCompatible<boost::uuids::uuid>();
                    values[2].checkCompatible<std::u16string>();
                    values[3].checkCompatible<bool>();
                    // Reflective writes unbox their values through the type tests.
                    group.getImpl()->setPropertyValue(mp->m_AutoGroup_numGroups, values[0],
                                                      Tag::PUBLIC_ACCESS);
                    group.getImpl()->setPropertyValue(mp->m_AutoGroup_parent, values[1], Tag::PUBLIC_ACCESS);
                    rename.getImpl()->setPropertyValue(mp->m_RenameGroup_name, values[2], Tag::PUBLIC_ACCESS);
                    reorder.getImpl()->setPropertyValue(mp->m_ReorderNodes_before, values[3],
                                                        Tag::PUBLIC_ACCESS);
                } catch (...) {
                    failures.fetch_add(1);
                }
            }
        });
        EXPECT_EQ(failures.load(), 0);
        for (std::size_t i = 0; i < std::size(values); ++i) {
            EXPECT_EQ(handles[i]->getImpl(), values[i].getType().getImpl()) << i;
            EXPECT_EQ(values[i].getType().getImpl()->refCount(), base[i] + 1) << i;
            *handles[i] = rz::zero::meta::PrimitiveType();
        }
    }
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
