// The element set's structure, membership, insert and erase with the upkeep of
// each kind of property, and the basic operations that skip it.
#include "SetSupport.hpp"

#include "rz/Hashers.hpp"
#include "support/FailingAllocator.hpp"
#include "support/PublicUuidHash.hpp"

#include <boost/uuid/uuid.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>

using namespace settest;
using rz::zero::Transaction;
using rz::zero::meta::Type;

namespace {

// One row of the parameter table. The two member pointers name a property in the package and the
// owner's set for it, so one test body can run against each row, and `upkeep` says what the other
// side is expected to show.
struct PropertyCase {
    const char* name;
    Property TestPackage::*property;
    std::unique_ptr<Set> Owner::Impl::*set;
    Upkeep upkeep;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it, a failure would show the bytes of the struct instead of the row's name.
void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }

// Just the first row has no upkeep, which is why the parameterized tests compare `holds` with
// `upkeep != Upkeep::None`: false for "plain", true for the other four.
const PropertyCase kPropertyCases[] = {
    {"plain", &TestPackage::bag, &Owner::Impl::bag, Upkeep::None},
    {"containment", &TestPackage::bagChildren, &Owner::Impl::bagChildren, Upkeep::Container},
    {"singleOpposite", &TestPackage::bagRefs, &Owner::Impl::bagRefs, Upkeep::Referrer},
    {"multiOpposite", &TestPackage::bagLinks, &Owner::Impl::bagLinks, Upkeep::LinkedBy},
    {"containmentWithOpposite", &TestPackage::bagParts, &Owner::Impl::bagParts, Upkeep::PartOfOnly},
};

class Sets : public SetTest {};
// Each TEST_P of this fixture runs once per row of the table. The helpers turn the row's member
// pointers into the set, property and check for a given owner, so the test bodies name no
// particular property.
class SetUpkeep : public SetTest, public ::testing::WithParamInterface<PropertyCase> {
protected:
    Set& set(const Owner& o) const { return of(o, GetParam().set); }
    // Member access binds tighter than `.*`, so the row's `property` pointer is read first and
    // then applied to the package.
    const Property& property() const { return pk().*GetParam().property; }
    // True when the node's side of the relation shows the owner, by the row's kind of upkeep. The
    // set's own membership is checked apart from this, so that a one-sided change is noticed.
    bool holds(const Owner& o, const Node& n) const { return otherSideHolds(GetParam().upkeep, o, n); }
};

using Hasher = rz::zero::services::hashers::RZ0Hasher<boost::uuids::uuid>;

/// `base` with `i` in `width` bytes from byte `first`, most significant first
/// when `bigEndian`.
template <std::size_t first, int width, bool bigEndian>
boost::uuids::uuid withCounter(const boost::uuids::uuid& base, std::uint32_t i) {
    boost::uuids::uuid u = base;
    for (int b = 0; b < width; ++b)
        u.data[bigEndian ? first + width - 1 - b : first + b] = static_cast<std::uint8_t>(i >> (8 * b));
    return u;
}

/// The i-th of a family whose members all hash to vdtest::publicUuidHash(base): any first
/// half, and the last half that brings the sum back to it.
boost::uuids::uuid sharingOnePublicHash(const boost::uuids::uuid& base, std::uint32_t i) {
    boost::uuids::uuid u = withCounter<4, 4, true>(base, i);
    boost::uuids::uuid firstOnly = u;
    std::fill(firstOnly.data + 8, firstOnly.data + 16, std::uint8_t{0});
    std::uint64_t last = vdtest::publicUuidHash(base) - vdtest::publicUuidHash(firstOnly);
    for (int b = 15; b >= 8; --b, last >>= 8) u.data[b] = static_cast<std::uint8_t>(last);
    return u;
}

/// How a hashed container's members lie in its buckets.
struct Spread {
    std::size_t buckets = 0, used = 0, longest = 0;
};
template <class Container>
Spread spreadOf(const Container& c) {
    Spread s;
    s.buckets = c.bucket_count();
    for (std::size_t b = 0; b < s.buckets; ++b) {
        s.longest = std::max(s.longest, c.bucket_size(b));
        s.used += c.bucket_size(b) != 0;
    }
    return s;
}
/// Random keys at a load of at most 1 make a chain this long in one run of
/// 400,000 keys in about 1e-9 of runs; a family that collides makes far longer.
constexpr std::size_t kLongestRandomChain = 16;
/// Random keys fill 1 - e^-load of the buckets: the least a family may fill,
/// six standard deviations below that (and 10% at least).
double leastUsedByRandomKeys(std::size_t keys, std::size_t buckets) {
    const double b = static_cast<double>(buckets);
    const double expected = b * (1 - std::exp(-static_cast<double>(keys) / b));
    return expected - std::max(0.1 * expected, 6 * std::sqrt(expected));
}

/// Set in a process that the hash test starts, which then only prints its hash.
constexpr const char* kPrintHashVariable = "VD_PRINT_UUID_HASH";

/// The hash that a new process of this test program prints.
std::uint64_t hashOfAnotherProcess() {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string command = std::string(kPrintHashVariable) + "=1 '" + self +
                                "' --gtest_filter=Sets.TheUuidHashIsKeyedAnewInEveryProcess 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> child(popen(command.c_str(), "r"), &pclose);
    if (!child) throw std::runtime_error("cannot start " + self);
    char line[512];
    unsigned long long hash = 0;
    bool seen = false;
    while (std::fgets(line, sizeof line, child.get()))
        seen = seen || std::sscanf(line, "uuid-hash %llx", &hash) == 1;
    if (!seen) throw std::runtime_error("no hash from " + self);
    return hash;
}

}  // namespace

// ---------------------------------------------------------------------------
// Structure.

TEST_F(Sets, ANewSetIsEmptyWithOneBucketItsWrapperAndNoProxyMap) {
    // Counted before the set exists, so that the two later checks show the set holding exactly one
    // reference to its property and giving it back on destruction.
    const std::int32_t propertyRefs = refs(pk().bag);
    {
        Set s(nullptr, pk().bag.getImpl());
        EXPECT_TRUE(s.empty());
        EXPECT_EQ(s.size(), 0u);
        // One bucket is what a default-constructed hash table reports in libstdc++. Other standard
        // libraries report other counts, so this expectation is tied to that library.
        EXPECT_EQ(s.m_values.bucket_count(), 1u);
        EXPECT_EQ(s.m_values.max_load_factor(), 1.0f);
        EXPECT_EQ(s.getProxies(), nullptr);
        EXPECT_EQ(s.getInverseProperty(), nullptr);
        EXPECT_EQ(s.getOwner(), nullptr);
        // The generic interface is handed out as a base pointer. The cast checks its concrete
        // type, and the next steps check that it leads back to this very set.
        auto* wrapper = dynamic_cast<Set::Wrapper*>(s.getGenericInterface());
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(wrapper->getCollection(), &s);
        EXPECT_EQ(s.getCollectionProperty().getImpl(), pk().bag.getImpl());
        EXPECT_EQ(s.getCollectionType().getImpl(), pk().node.getImpl());
        EXPECT_EQ(refs(pk().bag), propertyRefs + 1);
    }
    EXPECT_EQ(refs(pk().bag), propertyRefs);
}

TEST_F(Sets, TheSetGrowsAndListsAsAStandardHashSet) {
    // The same elements inserted into the set and into a standard hash set of
    // the same handles: the same buckets at every size, and the same order.
    // Both for new UUIDs and for UUIDs that share one hash under a public
    // unkeyed hash, which the set spreads as it spreads random ones.
    const boost::uuids::uuid base = node()->getUuid();
    for (const bool crafted : {false, true}) {
        SCOPED_TRACE(crafted ? "one public hash" : "new UUIDs");
        Set s(nullptr, pk().bag.getImpl());
        std::unordered_set<Node> plain;
        for (std::uint32_t i = 0; i < 700; ++i) {
            const Node n = crafted ? Node::create(model, sharingOnePublicHash(base, i)) : node();
            s.insert(n);
            plain.insert(n);
            ASSERT_EQ(s.m_values.bucket_count(), plain.bucket_count()) << i;
        }
        EXPECT_EQ(s.getAllValues(), std::vector<rz::zero::ModelElement>(plain.begin(), plain.end()));
        const Spread spread = spreadOf(s.m_values);
        EXPECT_LE(spread.longest, kLongestRandomChain);
        EXPECT_GT(static_cast<double>(spread.used), leastUsedByRandomKeys(s.size(), spread.buckets));
    }
}

TEST_F(Sets, DestroyingReleasesMembersAndProxiesOnceAndTellsNoOne) {
    Owner o = owner();
    Node a = node(), b = node();
    Node pa = Node::proxyFor(model, node());
    settle();
    // These counts cover the local handles and whatever else holds the elements before the set
    // exists. The change records were dropped first, since they hold references too.
    const std::int32_t ra = refs(a), rb = refs(b), rpa = refs(pa);
    {
        // A set of its own, not the one in `o->bagRefs`, so that the scope's end destroys it while
        // the owner lives on. Its inverse property has to be set by hand.
        Set s(o.getImpl(), pk().bagRefs.getImpl());
        s.setInverseProperty(pk().referrer.getImpl());
        s.insert(a);
        s.insert(b);
        s.insert(pa);
        a->referrer.reset();  // so that only the set holds a
        b->referrer.reset();
        settle();
        EXPECT_EQ(refs(a), ra + 1);
        EXPECT_EQ(refs(pa), rpa + 1);
        // Recording starts after the last insert, so whatever the log holds later comes from the
        // destructor alone.
        watch();
    }
    EXPECT_EQ(refs(a), ra);
    EXPECT_EQ(refs(b), rb);
    EXPECT_EQ(refs(pa), rpa);
    EXPECT_TRUE(log.modifications.empty());
    EXPECT_EQ(log.commits, 0);
    EXPECT_TRUE(endCalls().empty());
}

// ---------------------------------------------------------------------------
// Insert and erase with the upkeep of each property.

TEST_P(SetUpkeep, InsertKeepsTheOtherSideOnceAndADuplicateChangesNothing) {
    Owner o = owner();
    Node a = node();
    Set& s = set(o);
    settle();
    watch();
    // Taken before the insert, while the set holds nothing. The last check compares against it
    // once the change records are gone.
    const std::int32_t ra = refs(a);
    // The result follows the standard sets: an iterator to the member and a flag that says whether
    // this call added it.
    auto [at, inserted] = s.insert(a);
    EXPECT_TRUE(inserted);
    // An ASSERT, because the next check dereferences the iterator and must not run on the end.
    ASSERT_NE(at, s.end());
    EXPECT_EQ(at->getImpl(), a.getImpl());
    EXPECT_EQ(holds(o, a), GetParam().upkeep != Upkeep::None);
    EXPECT_EQ(log.modifyingOf(o, property()), 1);
    // These totals include what the upkeep itself caused. The repeated insert must leave all three
    // unchanged: a duplicate member opens no bracket and does not touch the other side a second
    // time.
    const std::size_t modifications = log.modifications.size();
    const std::size_t calls = endCalls().size();
    const int commits = log.commits;

    auto [again, second] = s.insert(a);
    EXPECT_FALSE(second);
    EXPECT_EQ(again, at);
    EXPECT_EQ(members(s), sorted(a));
    EXPECT_EQ(log.modifications.size(), modifications);
    EXPECT_EQ(endCalls().size(), calls);
    EXPECT_EQ(log.commits, commits);
    // The committed insert left records that hold references to the element. They have to go
    // before the count can show the set's share.
    settle();
    EXPECT_EQ(refs(a), ra + 1);  // the set's one reference
}

TEST_P(SetUpkeep, EraseUndoesTheUpkeepBeforeTheMemberLeaves) {
    Owner o = owner();
    Node a = node(), b = node();
    Set& s = set(o);
    s.insert(a);
    s.insert(b);
    watch();
    // The order of a hash set is not known here, so `b` may come before or after `a`. The returned
    // iterator is then either the end or `b`, and both are right.
    auto next = s.erase(s.find(a));
    EXPECT_TRUE(next == s.end() || next->getImpl() == b.getImpl());
    EXPECT_EQ(members(s), sorted(b));
    EXPECT_FALSE(holds(o, a));
    EXPECT_EQ(holds(o, b), GetParam().upkeep != Upkeep::None);
    EXPECT_EQ(log.modifyingOf(o, property()), 1);
    // The range form on what is left, which is just `b`. It adds one announcement for the owner's
    // property, bringing the total from 1 to 2.
    s.erase(s.begin(), s.end());
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(holds(o, b));
    EXPECT_EQ(log.modifyingOf(o, property()), 2);
}

TEST_P(SetUpkeep, ASetWithoutOwnerKeepsNothingInStep) {
    Owner o = owner();
    Node a = node();
    Set s(nullptr, property().getImpl());
    // The inverse is set on purpose. If nothing happens on the other side, it is the missing owner
    // that prevents the upkeep and not a missing opposite.
    s.setInverseProperty(property().getImpl()->getOpposite());
    watch();
    EXPECT_TRUE(s.insert(a).second);
    EXPECT_TRUE(endCalls().empty());
    EXPECT_EQ(a->getContainer(), nullptr);
    // Single erase and range erase are both exercised. The insert between them refills the set so
    // that the range is not empty.
    s.erase(s.begin());
    s.insert(a);
    s.erase(s.begin(), s.end());
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(endCalls().empty());
    EXPECT_TRUE(log.modifications.empty());
}

// The lambda supplies the last part of each test name, as in
// Properties/SetUpkeep.EraseUndoesTheUpkeepBeforeTheMemberLeaves/containment. GoogleTest needs
// these names to be unique and made of letters, digits or underscores, which limits what `name`
// may hold in the table.
INSTANTIATE_TEST_SUITE_P(Properties, SetUpkeep, ::testing::ValuesIn(kPropertyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sets, AFailedUpkeepLeavesNeitherTheMemberNorAnEnd) {
    // One property with a single-valued opposite end and one with a multi-valued end. After each
    // failure both ends are checked, whichever property was used.
    for (auto set : {&Owner::Impl::bagRefs, &Owner::Impl::bagLinks}) {
        Owner o = owner();
        Node a = node();
        Set& s = of(o, set);
        settle();
        const std::int32_t ra = refs(a);
        // Makes the element's next inverse add raise. The flag is not cleared here, so the insert
        // at the end of the loop passes only because the first refusal used it up.
        a->failNextInverseAdd = true;
        EXPECT_EQ(raisedBy([&] { s.insert(a); }).key, "TestFailure");
        EXPECT_TRUE(s.empty());
        EXPECT_FALSE(s.contains(a));
        EXPECT_EQ(a->referrer.getImpl(), nullptr);
        EXPECT_TRUE(a->linkedBy->empty());
        // Drops the records left by the attempt, so the count shows whether the failed insert kept
        // a reference.
        settle();
        EXPECT_EQ(refs(a), ra);
        // The element can come in afterwards.
        EXPECT_TRUE(s.insert(a).second);
    }
}

TEST_P(SetUpkeep, ARangeEraseThatFailsPartWayLeavesTheSetAndEveryEndAsTheyWere) {
    Owner o = owner();
    std::vector<Node> nodes;
    for (int i = 0; i < 5; ++i) nodes.push_back(node());
    Set& s = set(o);
    for (const Node& n : nodes) s.insert(n);
    settle();
    // The state each failed round is compared with. The same owner, set and nodes serve all
    // rounds, which works because a failed erase has to restore them fully; one that did not would
    // also spoil the later rounds.
    const auto before = members(s);
    std::vector<std::int32_t> counts;
    for (const Node& n : nodes) counts.push_back(refs(n));
    // Fail each allocation of the erase in turn (the bracket's, then each
    // member's upkeep), until the erase goes through.
    bool erased = false;
    long failures = 0;
    // Round k lets k - 1 allocations pass and fails the next. If the erase made 12 allocations,
    // rounds 1 to 12 would throw and round 13 would go through. The limit of 200 ends a search
    // that never succeeds, and the check of `erased` after the loop reports it.
    for (long k = 1; k < 200 && !erased; ++k) {
        vdtest::alloc::failAt(k);
        try {
            s.erase(s.begin(), s.end());
            erased = true;
        } catch (const std::bad_alloc&) {
            ++failures;
        }
        // Reached on success and on failure alike. It has to come before the checks, which
        // allocate themselves and could otherwise be hit by the armed failure.
        vdtest::alloc::disarm();
        // The checks below describe a set that was left as it was, so they must not run in the
        // round where the erase succeeded.
        if (erased) break;
        settle();
        EXPECT_EQ(members(s), before) << "allocation " << k;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(holds(o, nodes[i]), GetParam().upkeep != Upkeep::None)
                << "allocation " << k << ", node " << i;
            // An exact count finds a reference leaked or dropped while the erased members were
            // being put back, which the membership check cannot see.
            EXPECT_EQ(refs(nodes[i]), counts[i]) << "allocation " << k << ", node " << i;
        }
    }
    EXPECT_TRUE(erased);
    // Guards the test itself. If the allocator hook did not work, the first erase would succeed
    // and none of the checks in the loop would have run.
    EXPECT_GT(failures, 0);
    EXPECT_TRUE(s.empty());
    for (const Node& n : nodes) EXPECT_FALSE(holds(o, n));
}

// Every end refuses to take the owner back, so the set's own repair cannot
// give a member its end again; the abandoned bracket still restores every
// member and every end, each from its element's old values.
TEST_F(Sets, ARangeEraseThatFailsPartWayIsUndoneWholeAlsoWhereEndsCannotTakeTheOwnerBack) {
    const std::pair<std::unique_ptr<Set> Owner::Impl::*, Upkeep> cases[] = {
        {&Owner::Impl::bagRefs, Upkeep::Referrer}, {&Owner::Impl::bagLinks, Upkeep::LinkedBy}};
    for (const auto& [set, upkeep] : cases) {
        bool partWay = false, erased = false;
        for (long k = 1; k < 200 && !erased; ++k) {
            Owner o = owner();
            std::vector<Node> nodes;
            for (int i = 0; i < 5; ++i) nodes.push_back(node());
            Set& s = of(o, set);
            for (const Node& n : nodes) s.insert(n);
            for (const Node& n : nodes) n->failNextInverseAdd = true;
            endCalls().clear();
            vdtest::alloc::failAt(k);
            try {
                s.erase(s.begin(), s.end());
                erased = true;
            } catch (const std::bad_alloc&) {
            }
            vdtest::alloc::disarm();
            for (const Node& n : nodes) n->failNextInverseAdd = false;
            if (erased) break;
            EXPECT_EQ(s.size(), nodes.size()) << "allocation " << k;
            for (std::size_t i = 0; i < nodes.size(); ++i)
                EXPECT_TRUE(otherSideHolds(upkeep, o, nodes[i])) << "allocation " << k << ", node " << i;
            // Some failure came after an end had let the owner go.
            for (const EndCall& call : endCalls()) partWay = partWay || call.kind == EndCall::InverseRemove;
        }
        EXPECT_TRUE(erased);
        EXPECT_TRUE(partWay);
    }
}

TEST_F(Sets, ADisassociationThatFailsPartWayGivesTheMembersTheirContainersBack) {
    // Seen inside an open transaction, before any rollback could put them back.
    Owner o = owner();
    std::vector<Node> nodes;
    for (int i = 0; i < 5; ++i) nodes.push_back(node());
    Set& s = *o->bagChildren;
    for (const Node& n : nodes) s.insert(n);
    settle();
    bool done = false;
    long failures = 0;
    for (long k = 1; k < 200 && !done; ++k) {
        // Opened here so that the containers can be inspected while the transaction is still open.
        // It is not committed, and it ends with each round, also with the one that succeeds.
        Transaction t = model.getImpl()->beginTransaction();
        vdtest::alloc::failAt(k);
        try {
            // Takes the members out of their container without removing them from the set, which
            // is why the size is expected to be the same after success and after failure.
            s.disassociateRange(s.begin(), s.end());
            done = true;
        } catch (const std::bad_alloc&) {
            ++failures;
        }
        vdtest::alloc::disarm();
        // All or nothing: after a failure every node is back with the owner, after success none
        // is. A mixture would mean the members already handled were not restored.
        for (const Node& n : nodes)
            EXPECT_EQ(n->getContainer(), done ? nullptr : o.getImpl()) << "allocation " << k;
        EXPECT_EQ(s.size(), nodes.size());
    }
    EXPECT_TRUE(done);
    EXPECT_GT(failures, 1);  // a failure after the first member had left its container
}

TEST_F(Sets, InsertIgnoresWhatIsNoValidElementAndKeepsProxiesApart) {
    Owner o = owner();
    Set& s = *o->bagRefs;
    Node invalid = node();
    invalid->invalidate();
    Node pa = Node::proxyFor(model, node());
    watch();
    // An empty handle and an invalidated element are treated alike. Nothing is raised, the result
    // is the end and false, and no change is announced or committed.
    for (const Node& n : {Node(), invalid}) {
        auto [at, inserted] = s.insert(n);
        EXPECT_EQ(at, s.end());
        EXPECT_FALSE(inserted);
    }
    EXPECT_TRUE(log.modifications.empty());
    EXPECT_EQ(log.commits, 0);

    // The result is the same as for a refused element, although the proxy was stored. A caller
    // cannot tell from it that something is now pending and has to look at the proxies.
    auto [at, inserted] = s.insert(pa);
    EXPECT_EQ(at, s.end());
    EXPECT_FALSE(inserted);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(pending(s), sorted(pa));
    EXPECT_TRUE(endCalls().empty());  // a proxy has no upkeep
    EXPECT_EQ(pa->referrer.getImpl(), nullptr);
}

TEST_F(Sets, AnElementOfAnotherModelIsRefusedWhateverTheCrossModelFlag) {
    Owner o = owner();
    Node local = node();
    Node foreign = Node::create(other);
    o->bag->insert(local);
    watch();
    EXPECT_EQ(raisedBy([&] { o->bag->insert(foreign); }).key, "CannotCreateCrossModelAssociation");
    EXPECT_EQ(members(*o->bag), sorted(local));
    EXPECT_EQ(pending(*o->bag), none());
    EXPECT_TRUE(log.modifications.empty());
    // A proxy naming the other model is refused as well.
    Node stand = Node::proxyFor(model, foreign);
    EXPECT_EQ(raisedBy([&] { o->bag->insert(stand); }).key, "CannotCreateCrossModelAssociation");
    EXPECT_EQ(o->bag->getProxies(), nullptr);

    // The property's cross-model flag is no way past the model check.
    EXPECT_EQ(raisedBy([&] { o->bagRemote->insert(foreign); }).key, "CannotCreateCrossModelAssociation");
    EXPECT_EQ(raisedBy([&] { o->bagRemote->insert(stand); }).key, "CannotCreateCrossModelAssociation");
    EXPECT_TRUE(o->bagRemote->empty());
    EXPECT_EQ(o->bagRemote->getProxies(), nullptr);
}

TEST_F(Sets, TwoElementsWithOneUuidAreTwoMembers) {
    Node a = node();
    Node twin = Node::create(other, a->getUuid());
    Set s(nullptr, pk().bag.getImpl());  // without an owner a set refers to any model
    EXPECT_TRUE(s.insert(a).second);
    EXPECT_TRUE(s.insert(twin).second);
    EXPECT_EQ(members(s), sorted(a, twin));
    EXPECT_TRUE(s.contains(a));
    EXPECT_TRUE(s.contains(twin));
    s.erase(s.find(twin));
    EXPECT_EQ(members(s), sorted(a));
}

TEST_F(Sets, TheHashKeepsEveryByteAndSpreadsFamiliesOfUuids) {
    // The members' hash is the framework's UUID hasher.
    const boost::uuids::uuid base{
        {0x6b, 0x1e, 0x02, 0x9c, 0x55, 0xa0, 0x4f, 0x3d, 0x91, 0x7e, 0xc4, 0x28, 0, 0, 0, 0}};

    // Each byte on its own takes 256 values to 256 hashes.
    for (std::size_t at = 0; at < 16; ++at) {
        std::set<std::uint64_t> hashes;
        boost::uuids::uuid u = base;
        for (int v = 0; v < 256; ++v) {
            u.data[at] = static_cast<std::uint8_t>(v);
            hashes.insert(Hasher{}(u));
        }
        EXPECT_EQ(hashes.size(), 256u) << "byte " << at;
    }

    // Families equal but for a counter, in either byte order and in either
    // half, and a family that shares one hash under a public unkeyed hash: a
    // set of them spreads over its buckets as random keys would, or it
    // degrades towards a list.
    struct Family {
        const char* name;
        std::uint32_t count;
        boost::uuids::uuid (*mint)(const boost::uuids::uuid& base, std::uint32_t i);
    };
    const Family families[] = {
        {"last byte", 256, &withCounter<15, 1, true>},
        {"last two bytes", 65536, &withCounter<14, 2, true>},
        {"last four bytes, big-endian", 400000, &withCounter<12, 4, true>},
        {"last four bytes, little-endian", 400000, &withCounter<12, 4, false>},
        {"ninth to twelfth bytes", 400000, &withCounter<8, 4, true>},
        {"first four bytes", 400000, &withCounter<0, 4, true>},
        {"one public hash", 65536, &sharingOnePublicHash},
    };
    for (const Family& f : families) {
        std::unordered_set<boost::uuids::uuid, Hasher> keys;
        for (std::uint32_t i = 0; i < f.count; ++i) keys.insert(f.mint(base, i));
        ASSERT_EQ(keys.size(), f.count);
        const Spread s = spreadOf(keys);
        EXPECT_LE(s.longest, kLongestRandomChain) << f.name;
        EXPECT_GT(static_cast<double>(s.used), leastUsedByRandomKeys(f.count, s.buckets)) << f.name;
    }
    // The crafted family does collide under the public hash.
    EXPECT_EQ(vdtest::publicUuidHash(sharingOnePublicHash(base, 1)),
              vdtest::publicUuidHash(sharingOnePublicHash(base, 2)));
}

TEST_F(Sets, TheUuidHashIsKeyedAnewInEveryProcess) {
    using rz::zero::services::hashers::UuidHashKey;
    const UuidHashKey key = rz::zero::services::hashers::uuidHashKey;
    const UuidHashKey otherFirst{key.k0 ^ 1, key.k1}, otherSecond{key.k0, key.k1 ^ (1ULL << 63)};
    // The process's hash is the keyed hash under its key, and each word of the
    // key changes the hash of every UUID.
    boost::uuids::uuid u{};
    for (int i = 0; i < 256; ++i) {
        u.data[i % 16] = static_cast<std::uint8_t>(u.data[i % 16] * 31 + i + 1);
        ASSERT_EQ(Hasher{}(u), Hasher::keyed(key, u)) << i;
        EXPECT_NE(Hasher::keyed(otherFirst, u), Hasher::keyed(key, u)) << i;
        EXPECT_NE(Hasher::keyed(otherSecond, u), Hasher::keyed(key, u)) << i;
    }
    // The key is no constant: processes started after this one hash a UUID
    // otherwise than this one and than each other.
    if (std::getenv(kPrintHashVariable)) {
        std::printf("uuid-hash %016llx\n", static_cast<unsigned long long>(Hasher{}(u)));
        return;
    }
    const std::uint64_t first = hashOfAnotherProcess(), second = hashOfAnotherProcess();
    EXPECT_NE(first, Hasher{}(u));
    EXPECT_NE(second, Hasher{}(u));
    EXPECT_NE(first, second);
}

TEST_F(Sets, EmptyRangeEraseStillBracketsAndTheLastMemberLeavingEmptiesTheSet) {
    Owner o = owner();
    Node a = node();
    Set& s = *o->bag;
    s.insert(a);
    s.insert(Node::proxyFor(model, node()));
    watch();
    // The range is empty, so no member changes, yet the call is announced and committed once.
    // Listeners therefore cannot take an announcement as proof that the content changed.
    s.erase(s.begin(), s.begin());
    EXPECT_EQ(members(s), sorted(a));
    EXPECT_EQ(log.modifyingOf(o, pk().bag), 1);
    EXPECT_EQ(log.commits, 1);
    // The last member goes while a proxy is still pending. `empty()` speaks of members alone, so
    // the set is empty and the proxy remains.
    s.erase(s.begin());
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(pending(s).size(), 1u);
}

// ---------------------------------------------------------------------------
// Basic operations: membership only, no upkeep, no tests.

TEST_F(Sets, BasicAddTakesAnyElementOnceWithoutUpkeep) {
    Owner o = owner();
    Node a = node();
    Node pa = Node::proxyFor(model, node());
    Set& s = *o->bagRefs;
    settle();
    const std::int32_t ra = refs(a);
    watch();
    // Both calls are announced though the second adds nothing, which makes two changes in the log.
    // `insert` differs here, as it stays silent for a duplicate.
    s.basicAdd(a);
    s.basicAdd(a);
    EXPECT_EQ(members(s), sorted(a));
    EXPECT_EQ(log.modifyingOf(o, pk().bagRefs), 2);
    EXPECT_TRUE(endCalls().empty());
    EXPECT_EQ(a->referrer.getImpl(), nullptr);
    settle();
    EXPECT_EQ(refs(a), ra + 1);
    // A proxy becomes an ordinary member, not a pending one.
    s.basicAdd(pa);
    // Unlike `insert`, this operation does not look at what kind of element it gets.
    // `basicAddWithProxy` is the variant that sends proxies to the pending ones.
    EXPECT_EQ(members(s), sorted(a, pa));
    EXPECT_EQ(s.getProxies(), nullptr);
    // An empty handle is no element.
    s.basicAdd(Node());
    EXPECT_EQ(s.size(), 2u);
}

TEST_F(Sets, BasicRemoveLeavesTheOtherSideAsItIs) {
    Owner o = owner();
    Node a = node(), b = node();
    Set& s = *o->bagRefs;
    s.insert(a);
    watch();
    // The element still refers to the owner afterwards, so the relation is one-sided. Whoever
    // calls a basic operation has to see to the other end.
    s.basicRemove(a);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(a->referrer.getImpl(), o.getImpl());
    s.basicRemove(b);  // not a member: nothing, but still announced
    EXPECT_EQ(log.modifyingOf(o, pk().bagRefs), 2);
    EXPECT_TRUE(endCalls().empty());
}

TEST_F(Sets, BasicClearReleasesMembersKeepsProxiesAndBuckets) {
    Owner o = owner();
    Set& s = *o->bagChildren;
    std::vector<Node> nodes;
    for (int i = 0; i < 20; ++i) nodes.push_back(node());
    for (const Node& n : nodes) s.insert(n);
    Node pa = Node::proxyFor(model, node());
    s.insert(pa);
    settle();
    const std::int32_t r0 = refs(nodes[0]);
    const std::size_t buckets = s.m_values.bucket_count();
    watch();
    // No bracket of its own: the caller's transaction records it.
    Transaction t = model->beginTransaction();
    s.basicClear();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.m_values.bucket_count(), buckets);
    EXPECT_EQ(pending(s), sorted(pa));
    EXPECT_EQ(nodes[0]->getContainer(), o.getImpl());
    EXPECT_EQ(log.modifyingOf(o, pk().bagChildren), 1);
    s.basicClear();  // an empty set still announces
    EXPECT_EQ(log.modifyingOf(o, pk().bagChildren), 2);
    t.commit();
    settle();                           // the old contents kept for undo hold references too
    EXPECT_EQ(refs(nodes[0]), r0 - 1);  // the set's
}
