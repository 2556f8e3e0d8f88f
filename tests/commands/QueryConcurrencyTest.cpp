// First uses of the static query terms from several threads at once: every
// thread answers the same term of each function, each term is built once (one
// reference of its property taken), and queries of several threads over models
// of their own find what a plain loop finds. Each case runs in a process of its own.
#include "QuerySupport.hpp"

#include "support/Threads.hpp"

namespace cmdtest {
namespace {

using vdtest::kThreads;
using vdtest::together;

TEST(QueryTermConcurrency, FirstUsesFromManyThreadsAnswerOneTermPerFunction) {
    // Nothing built yet: the first calls also build the schema.
    const std::vector<StaticTerm> terms = allStaticTerms();
    std::vector<std::vector<const void*>> seen(kThreads, std::vector<const void*>(terms.size()));
    std::atomic<int> failures{0};
    together([&](int t) {
        try {
            // Each thread starts elsewhere in the list, so that first uses overlap.
            for (std::size_t k = 0; k < terms.size(); ++k) {
                const std::size_t i = (k + static_cast<std::size_t>(t) * 13) % terms.size();
                seen[t][i] = terms[i].address();
            }
        } catch (...) {
            failures.fetch_add(1);
        }
    });
    ASSERT_EQ(failures.load(), 0);
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
    for (std::size_t i = 0; i < terms.size(); ++i)
        EXPECT_EQ(terms[i].address(), seen[0][i]) << terms[i].label;
}

TEST(QueryTermConcurrency, AConcurrentFirstUseTakesOneReferenceOfTheProperty) {
    const Property& name = MetaPackageQorvCommands::getInstance()->m_RenameEvent_name;
    const Property& commands = MetaPackageQorvCommands::getInstance()->m_CompositeCommand_commands;
    const std::int32_t nameBefore = name.getImpl()->refCount();
    const std::int32_t commandsBefore = commands.getImpl()->refCount();
    together([](int) {
        for (int round = 0; round < 50; ++round) {
            vc::RenameEvent::name();
            vc::CompositeCommand::commands();
        }
    });
    EXPECT_EQ(name.getImpl()->refCount(), nameBefore + 1);
    EXPECT_EQ(commands.getImpl()->refCount(), commandsBefore + 1);
}

TEST(QueryTermConcurrency, ThreadsQueryModelsOfTheirOwn) {
    // Static terms used first inside the threads' queries; terms objects of
    // each thread's own.
    std::atomic<int> mismatches{0}, failures{0};
    together([&](int t) {
        try {
            Model model = Model::create();
            for (int i = 0; i < 60; ++i) {
                vc::AutoGroup g = vc::AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
                g->setNumGroups(static_cast<std::uint64_t>((i + t) % 4));
                vc::RenameEvent r = vc::RenameEvent::create(model, rz::zero::ElementImpl::generateNewUuid());
                r->setName(i % 3 == 0 ? u"a" : u"b");
            }
            for (int round = 0; round < 20; ++round) {
                AbstractQuery query(model, Command::metaClass(), WITH_SUBCLASSES);
                const vc::RenameEvent::Constrainables terms(vc::detail::QueryAndMode(query, EXACT));
                query.where(vc::AutoGroup::numGroups() == 2u || terms.name == u"a");
                const auto expected = loop(model, [](const ModelElement& e) {
                    const Class& cls = e.getImpl()->getMetaClass();
                    if (cls == vc::AutoGroup::metaClass()) return vc::AutoGroup(e)->getNumGroups() == 2u;
                    return cls == vc::RenameEvent::metaClass() && vc::RenameEvent(e)->getName() == u"a";
                });
                if (found(query) != expected || expected.empty()) mismatches.fetch_add(1);
            }
        } catch (...) {
            failures.fetch_add(1);
        }
    });
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace cmdtest
