// Sequences on several threads at once: the process-wide state they share (the
// framework's "UUID" type handle of the UUID sequences, the filter threshold)
// is set up safely on first use, and the reference counts of elements that
// several threads' sequences hold stay exact. Each sequence is used by one
// thread.
#include "TestPackage.hpp"

#include "collections/sequences/PrimitiveSequence.hpp"

#include "support/Threads.hpp"

#include <gtest/gtest.h>
#include <boost/uuid/random_generator.hpp>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace seqtest;
using rz::zero::meta::Type;
using Uuid = boost::uuids::uuid;
using UuidSequence = rz::zero::PrimitiveSequence<Uuid>;

namespace {

using vdtest::kThreads;
using vdtest::together;

}  // namespace

TEST(SequenceThreads, FirstUsesOfTheUuidTypeFromSeveralThreadsAgree) {
    const Property& tags = TestPackage::get().tags;
    const Type uuid(rz::zero::meta::MetaRegistry::getInstance()->getType(u"UUID"));
    ASSERT_FALSE(rz::zero::meta::StandardTypes::uuidMeta.getImpl());
    const std::int32_t base = uuid.getImpl()->refCount();
    std::vector<const void*> seen(kThreads);
    std::vector<std::size_t> boxed(kThreads);
    together([&](int i) {
        UuidSequence s(ModelElement::CollectionPrivateTag(), nullptr, tags.getImpl());
        boost::uuids::random_generator generate;
        for (int k = 0; k < 16; ++k) s.push_back(generate());
        seen[i] = s.getCollectionType().getImpl();
        std::size_t ok = 0;
        for (const Value& v : s.getAllValues()) ok += v.getValue<Uuid>() == s.m_values[ok];
        boxed[i] = ok;
    });
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(seen[i], uuid.getImpl());
        EXPECT_EQ(boxed[i], 16u);
    }
    // The framework's handle holds the type, with the one reference of its one fill.
    EXPECT_EQ(rz::zero::meta::StandardTypes::uuidMeta.getImpl(), uuid.getImpl());
    EXPECT_EQ(uuid.getImpl()->refCount(), base + 1);
}

TEST(SequenceThreads, SequencesOfSeveralThreadsShareElementsWithExactCounts) {
    // Set once before the threads start, since all of them share it; at 8 their sequences work
    // with a filter.
    rz::zero::sequences::setBloomFilterThreshold(8);
    Model model = Model::create();
    std::vector<Node> nodes;
    for (int i = 0; i < 200; ++i) nodes.push_back(Node::create(model));
    std::vector<std::int32_t> before;
    for (const Node& n : nodes) before.push_back(n.getImpl()->refCount());
    std::vector<int> mismatches(kThreads);
    together([&](int t) {
        // The sequence belongs to one thread and has no owner; only the nodes and their reference
        // counts are shared.
        ElementSequence<Node> s(nullptr, TestPackage::get().items.getImpl(), true);
        for (int round = 0; round < 20; ++round) {
            // Each thread takes every third node from its own number on, so threads whose numbers
            // differ by 3 hold the same ones. Thread 0 adds 67 nodes.
            for (std::size_t i = static_cast<std::size_t>(t); i < nodes.size(); i += 3) s.add(nodes[i]);
            for (const Node& n : nodes) {
                const bool held = std::any_of(s.m_values.begin(), s.m_values.end(),
                                              [&](const Node& h) { return h.getImpl() == n.getImpl(); });
                // Membership is compared with a plain scan of the entries by identity.
                mismatches[t] += s.contains(n) != held;
            }
            // Of thread 0's 67 entries the first 33 go, and the next round puts them back, so
            // references are taken and given up over and over.
            s.erase(s.begin(), s.positionAt(s.size() / 2));
            s.resolveAll();
        }
    });
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0);
    // Every sequence is gone by now. A single lost or doubled update of a count would leave it
    // different from its baseline.
    for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i].getImpl()->refCount(), before[i]);
}
