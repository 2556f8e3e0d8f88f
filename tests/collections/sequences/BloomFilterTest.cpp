// The saturated Bloom filter, and the filter a unique sequence keeps past its
// threshold: created, rebuilt and dropped with the content, and in step with
// every change, so that it never reports a held element as absent.
#include "Support.hpp"

#include "rz/SaturatedBloomFilter.hpp"

#include <boost/uuid/random_generator.hpp>

#include <cstring>
#include <functional>
#include <random>

using namespace seqtest;
using rz::zero::SaturatedBloomFilter;
using rz::zero::Transaction;
namespace sequences = rz::zero::sequences;

namespace {

using Seq = ElementSequence<Node>;

// The generator is not seeded with a fixed value, so every run sees other UUIDs and the bounds in
// the tests have to hold for practically any draw.
std::vector<boost::uuids::uuid> randomUuids(std::size_t n) {
    boost::uuids::random_generator generate;
    std::vector<boost::uuids::uuid> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(generate());
    return out;
}

/// UUIDs that would all share one filter key under a public, unkeyed mix of
/// their two halves (mix(first ^ mix(second + c))): the first half is chosen
/// from the second.
std::vector<boost::uuids::uuid> sharingAnUnkeyedMix(std::size_t n, std::uint64_t from) {
    // Each step, an xor-shift or a multiplication by an odd constant, can be undone, so different
    // inputs give different outputs.
    auto mix = [](std::uint64_t x) {
        x ^= x >> 30;
        x *= 0xbf58476d1ce4e5b9ULL;
        x ^= x >> 27;
        x *= 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    };
    std::vector<boost::uuids::uuid> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Here first ^ mix(second + c) is the same constant for every i, so the outer mix would
        // give one key for the whole family. The UUIDs themselves still differ, since second
        // counts up from `from`.
        const std::uint64_t second = from + i,
                            first = 0x5eed5eed5eed5eedULL ^ mix(second + 0x9e3779b97f4a7c15ULL);
        // Copies the bytes in the machine's own order, so reading each half back with memcpy
        // yields the same 64-bit number, without alignment or aliasing trouble.
        std::memcpy(out[i].data, &first, 8);
        std::memcpy(out[i].data + 8, &second, 8);
    }
    return out;
}

TEST(BloomFilter, UuidsChosenToShareAPublicHashSpreadAsRandomOnesDo) {
    // A filter full of such UUIDs answers "maybe" for every other one of the
    // family, when its key is a hash anyone can compute.
    const auto members = sharingAnUnkeyedMix(4000, 0), strangers = sharingAnUnkeyedMix(1000, 1u << 20);
    SaturatedBloomFilter filter(members.size());
    for (const auto& u : members) filter.add(u);
    // The second halves of the members run from 0 to 3999 and those of the strangers from 1048576
    // to 1049575. No UUID is in both, so every hit counted here is a false positive.
    std::size_t maybe = 0;
    for (const auto& u : strangers) maybe += filter.contains(u);
    EXPECT_LT(maybe, 50u) << "false positives among 1,000 of the family";
    for (const auto& u : members) ASSERT_TRUE(filter.contains(u));
}

class SequenceFilter : public SequenceTest {
protected:
    // The base class sets up first, so the threshold of 4 is the value in force when the test
    // starts. Five entries are then enough for a filter, and creation, rebuild and dropping are
    // reached with few nodes.
    void SetUp() override {
        SequenceTest::SetUp();
        sequences::setBloomFilterThreshold(4);
    }
};

}  // namespace

TEST(SaturatedBloomFilter, NeverReportsAHeldUuidAsAbsent) {
    const auto held = randomUuids(10000);
    const auto others = randomUuids(10000);
    SaturatedBloomFilter filter(held.size());
    for (const auto& u : held) filter.add(u);
    for (const auto& u : held) ASSERT_TRUE(filter.contains(u));
    std::size_t falsePositives = 0;
    for (const auto& u : others) falsePositives += filter.contains(u);
    // The bound is 500 of 10,000, or 5 percent. Some false positives are allowed because they cost
    // only a scan, whereas a single false negative would hide a held element.
    EXPECT_LT(falsePositives, others.size() / 20) << "sized for its capacity, it rejects most absent UUIDs";

    // Removes every second UUID. The rest may share counters with the removed ones, so removal has
    // to count down and must not simply clear a position.
    for (std::size_t i = 0; i < held.size(); i += 2) filter.remove(held[i]);
    for (std::size_t i = 1; i < held.size(); i += 2) ASSERT_TRUE(filter.contains(held[i]));
    std::size_t stillThere = 0;
    for (std::size_t i = 0; i < held.size(); i += 2) stillThere += filter.contains(held[i]);
    EXPECT_LT(stillThere, held.size() / 20);

    // held[1] was not removed above and still tested positive, so the negative answer after this
    // call comes from clear alone.
    filter.clear();
    EXPECT_FALSE(filter.contains(held[1]));
}

TEST(SaturatedBloomFilter, ASaturatedCounterIsNeverDecremented) {
    const auto u = randomUuids(2);
    SaturatedBloomFilter filter(1);
    // More adds than one counter can record, so the counters of u[0] stop at their maximum and no
    // longer know the true count.
    for (int i = 0; i < 300; ++i) filter.add(u[0]);
    filter.add(u[1]);
    EXPECT_GT(filter.saturatedCounters(), 0u);
    // Suppose a counter shared by both UUIDs stuck at its maximum after 301 adds. Counting it down
    // 300 times would bring it to zero and report u[1] as absent. Leaving it saturated costs false
    // positives but never loses an entry.
    for (int i = 0; i < 300; ++i) filter.remove(u[0]);
    EXPECT_TRUE(filter.contains(u[1]));
    EXPECT_TRUE(filter.contains(u[0])) << "its counters stay saturated";
    EXPECT_EQ(filter.capacity(), 1u);
    // Even a filter for one entry gets at least 64 counters, while capacity() still reports the
    // number asked for.
    EXPECT_GE(filter.counterCount(), 64u);
}

TEST_F(SequenceTest, TheDefaultThresholdIsInForce) {
    EXPECT_EQ(sequences::bloomFilterThreshold(), sequences::kDefaultBloomFilterThreshold);
    Owner o = owner();
    for (std::size_t i = 0; i < sequences::kDefaultBloomFilterThreshold; ++i) o->items->add(node());
    EXPECT_EQ(o->items->getBloomFilter(), nullptr) << "at the threshold the sequence scans";
    // The comparison is strict: the filter appears with the entry after the threshold, not with
    // the one that reaches it.
    o->items->add(node());
    EXPECT_NE(o->items->getBloomFilter(), nullptr);
}

TEST_F(SequenceFilter, OnlyAUniqueSequencePastTheThresholdHasOne) {
    Owner o = owner();
    for (int i = 0; i < 4; ++i) {
        o->items->add(node());
        o->list->add(node());
    }
    EXPECT_EQ(o->items->getBloomFilter(), nullptr);
    // The fifth entry passes the threshold of 4. It comes through insert at the front, while the
    // first four came through add, so both ways in have to maintain the filter.
    o->items->insert(o->items->begin(), node());
    ASSERT_NE(o->items->getBloomFilter(), nullptr);
    EXPECT_GT(o->items->getBloomFilter()->capacity(), o->items->size()) << "room to grow before a rebuild";
    for (int i = 0; i < 20; ++i) o->list->add(node());
    // The list holds 24 entries by now, far past the threshold. It may hold an element twice, so
    // it has no uniqueness check for a filter to speed up.
    EXPECT_EQ(o->list->getBloomFilter(), nullptr);
}

TEST_F(SequenceFilter, ItIsRebuiltLargerWhenItFillsUp) {
    Owner o = owner();
    for (int i = 0; i < 5; ++i) o->items->add(node());
    ASSERT_NE(o->items->getBloomFilter(), nullptr);
    // Keeps the number and not the filter's address, since growing past the capacity may replace
    // the filter; the checks below ask the sequence again.
    const std::size_t firstCapacity = o->items->getBloomFilter()->capacity();
    while (o->items->size() <= firstCapacity) o->items->add(node());
    ASSERT_NE(o->items->getBloomFilter(), nullptr);
    EXPECT_GT(o->items->getBloomFilter()->capacity(), firstCapacity);
    EXPECT_GT(o->items->getBloomFilter()->capacity(), o->items->size());
    for (const Node& n : o->items->m_values) EXPECT_TRUE(o->items->contains(n));
}

TEST_F(SequenceFilter, AFilterWornOutBySaturatedCountersIsRebuilt) {
    Owner o = owner();
    Seq& s = *o->items;
    // These five entries stay throughout. They are one more than the threshold, so the sequence is
    // entitled to a filter even after each round has erased its passing entries.
    std::vector<Node> kept;
    for (int i = 0; i < 5; ++i) {
        kept.push_back(node());
        s.add(kept.back());
    }
    ASSERT_NE(s.getBloomFilter(), nullptr);
    // Entries that come and go leave behind the counters they saturated.
    for (int round = 0; round < 200; ++round) {
        std::vector<Node> passing;
        for (int i = 0; i < 12; ++i) passing.push_back(node());
        for (const Node& n : passing) s.add(n);
        // Erases everything behind the kept entries, so each round swings from 5 to 17 entries and
        // back. Over 200 rounds 2,400 nodes pass through, though the size alone never calls for a
        // much larger filter.
        s.erase(s.positionAt(kept.size()), s.end());
    }
    const SaturatedBloomFilter* filter = s.getBloomFilter();
    ASSERT_NE(filter, nullptr);
    EXPECT_LE(filter->saturatedCounters(), filter->counterCount() / 8 + SaturatedBloomFilter::kHashes);
    for (const Node& n : kept) EXPECT_TRUE(s.contains(n));
    // The answer of contains has to be exact: a "maybe" from the filter only leads to a look at
    // the entries.
    EXPECT_FALSE(s.contains(node()));
}

TEST_F(SequenceFilter, ItFollowsAReplacedContent) {
    Owner o = owner();
    // Two sequences on either side of the threshold, with 8 entries and 1. Copying them in turn
    // makes the filter appear, vanish and appear again, and the clear at the end drops it once
    // more.
    Seq big(nullptr, pk().items.getImpl(), false), small(nullptr, pk().items.getImpl(), false);
    for (int i = 0; i < 8; ++i) big.basicAdd(node());
    small.basicAdd(node());
    Seq& s = *o->items;
    s.basicCopyValues(big);
    ASSERT_NE(s.getBloomFilter(), nullptr);
    for (const Node& n : big.m_values) EXPECT_TRUE(s.contains(n));
    s.copyContents(small);
    EXPECT_EQ(s.getBloomFilter(), nullptr);
    s.copyContents(big);
    ASSERT_NE(s.getBloomFilter(), nullptr);
    Transaction t = model->beginTransaction();
    s.basicClear();
    t.commit();
    EXPECT_EQ(s.getBloomFilter(), nullptr);
    // big still holds its own nodes, so this asks for a live element that s held until the clear.
    EXPECT_FALSE(s.contains(big.m_values[0]));
}

TEST_F(SequenceFilter, ItStaysInStepWithEveryChange) {
    Owner o = owner();
    Seq& s = *o->items;
    auto& g = *static_cast<rz::zero::GenericSequenceInterface*>(s.getGenericInterface());
    // Elements, and proxies of some of them: with the element's UUID, with a
    // UUID of their own, or standing for nothing.
    std::vector<Node> pool;
    // The pool ends up with 48 entries: nodes 0 to 7 have a proxy with the same UUID, 8 to 15 one
    // with another UUID, 16 to 29 have none, and two proxies dangle.
    for (int i = 0; i < 30; ++i) pool.push_back(node());
    for (int i = 0; i < 8; ++i) pool.push_back(Node::proxyFor(model, pool[i]));
    for (int i = 8; i < 16; ++i) pool.push_back(Node::proxyFor(model, pool[i], false, randomUuids(1)[0]));
    for (int i = 0; i < 2; ++i) pool.push_back(Node::danglingProxy(model));

    // The fixed seed repeats the same draws, so the step named in a failure can be reached again.
    // The UUIDs still differ from run to run.
    std::mt19937 rng(20240611);
    // Returns a reference into the pool, so the pool must not grow once the changes start.
    auto any = [&]() -> const Node& { return pool[rng() % pool.size()]; };
    // The upper bound is included: upTo(3) gives 0 to 3. With s.size() it can therefore also name
    // the end position, which insert and a range erase accept.
    auto upTo = [&](std::size_t n) { return static_cast<std::size_t>(rng() % (n + 1)); };
    // Needs a sequence that is not empty. With size 0 the subtraction wraps to the largest value,
    // adding 1 in upTo gives 0, and the modulo divides by zero. needsEntry guards against this.
    auto entry = [&] { return upTo(s.size() - 1); };
    // Draws 0 to 12 entries, on both sides of the threshold, so a copy can create the filter as
    // well as drop it.
    auto randomCopy = [&] {
        auto copy = std::make_unique<Seq>(nullptr, pk().items.getImpl(), false);
        for (std::size_t n = upTo(12); n > 0; --n) copy->basicAdd(any());
        return copy;
    };
    struct Change {
        bool needsEntry;
        std::function<void()> run;
    };
    // One of 20 rows is drawn per step, and add has two of them. The lambdas hold references to
    // the locals above and draw their arguments only when run.
    const Change changes[] = {
        {false, [&] { s.add(any()); }},
        {false, [&] { s.add(any()); }},
        {false, [&] { s.insert(s.positionAt(upTo(s.size())), any()); }},
        {false, [&] { s.basicAdd(any()); }},
        {false, [&] { s.basicRemove(any()); }},
        {true, [&] { s.erase(s.positionAt(entry())); }},
        {true,
         [&] {
             // The two positions come in any order and are sorted: 4 and 2 erase entries 2 and 3,
             // and equal positions erase nothing.
             std::size_t a = upTo(s.size()), b = upTo(s.size());
             s.erase(s.positionAt(std::min(a, b)), s.positionAt(std::max(a, b)));
         }},
        {true, [&] { s.positionAt(entry()).set(any()); }},
        {true, [&] { (void)s.positionAt(entry()).get(); }},
        {true, [&] { s.replaceProxy(any(), entry()); }},
        {false, [&] { s.basicContainsProxyTo(any()); }},
        {false, [&] { s.resolveAll(); }},
        {false, [&] { (void)s.getAllValues(); }},
        {false, [&] { s.basicCopyValues(*randomCopy()); }},
        {false, [&] { s.copyContents(*randomCopy()); }},
        {false,
         [&] {
             // Clears in one of eight draws, about 25 times in 4,000 steps. Clearing more often
             // would keep the sequence short and the filter rarely in use.
             if (rng() % 8 == 0) s.basicClear();
         }},
        {true, [&] { g.genericEnsureAt(any(), entry()); }},
        {false, [&] { g.genericRemove(any()); }},
        {true, [&] { g.genericRemoveAt(entry()); }},
        {false,
         [&] {
             if (rng() % 8 == 0) g.genericClear();
         }},
    };
    bool sawFilter = false, sawNone = false;
    for (int step = 0; step < 4000; ++step) {
        const Change& change = changes[rng() % std::size(changes)];
        if (change.needsEntry && s.empty()) continue;
        {
            Transaction t = model->beginTransaction();
            (void)raisedBy(change.run);  // a refused set is part of the mix
            t.commit();
        }
        // Fetched anew after each step, because the change may have created, rebuilt or dropped
        // the filter.
        const SaturatedBloomFilter* filter = s.getBloomFilter();
        (filter ? sawFilter : sawNone) = true;
        // Walks the stored entries directly. Reading through a position is itself one of the
        // changes under test and could alter what is being checked.
        for (const Node& held : s.m_values) {
            if (filter) {
                ASSERT_TRUE(filter->contains(held->getUuid())) << "step " << step;
            }
            if (!held->isProxy()) {
                ASSERT_TRUE(s.contains(held)) << "step " << step;
            }
        }
        if (step % 200 == 0) settle();
    }
    // The filter check above is skipped when there is none, so without these two the test could
    // pass while covering one state only.
    EXPECT_TRUE(sawFilter);
    EXPECT_TRUE(sawNone);
}

TEST_F(SequenceFilter, InsertAsksItBeforeScanningAndFindsEveryHeldEntry) {
    Owner o = owner();
    Seq& s = *o->items;
    std::vector<Node> held;
    for (int i = 0; i < 40; ++i) held.push_back(node());
    // A proxy is found by identity like any entry: the filter counts it too.
    held.push_back(Node::proxyFor(model, held[3]));
    // All 41 must go in: the proxy of held[3] is an entry of its own and must not be taken for the
    // element it stands for.
    for (const Node& n : held) s.insert(s.end(), n);
    ASSERT_NE(s.getBloomFilter(), nullptr);
    ASSERT_EQ(s.size(), held.size());
    for (std::size_t i = 0; i < held.size(); ++i) {
        // Asks for the front, but a held entry is neither moved nor doubled: inserting held[5]
        // returns position 5. If the filter wrongly called it absent, the scan would be skipped
        // and a second copy would land at position 0.
        const auto at = s.insert(s.begin(), held[i]);
        EXPECT_EQ(static_cast<std::size_t>(at - s.begin()), i) << "a held entry stays where it is";
    }
    std::vector<const ModelElement::Impl*> order;
    // The order is compared by identity, so the proxy and its element count as different entries.
    for (const Node& n : held) order.push_back(n.getImpl());
    EXPECT_EQ(entries(s), order);
    const Node fresh = node();
    // A new element does go to the position asked for, and the filter must know it at once, or the
    // next insert of it would add a duplicate.
    const auto at = s.insert(s.begin() + 1, fresh);
    EXPECT_EQ(at - s.begin(), 1);
    EXPECT_EQ(s.size(), held.size() + 1);
    EXPECT_TRUE(s.getBloomFilter()->contains(fresh->getUuid()));
}
