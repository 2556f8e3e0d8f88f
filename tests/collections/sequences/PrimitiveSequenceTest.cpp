// The UUID sequence: typed and type-erased changes in the collection bracket,
// uniqueness, index access and the boxed values it hands out.
#include "Support.hpp"

#include "collections/sequences/PrimitiveSequence.hpp"

#include <boost/uuid/random_generator.hpp>

#include <functional>

using namespace seqtest;
using rz::zero::GenericPrimitiveSequenceInterface;
using rz::zero::Transaction;
using rz::zero::meta::MetaRegistry;
using rz::zero::meta::Type;
using Uuid = boost::uuids::uuid;
using UuidSequence = rz::zero::PrimitiveSequence<Uuid>;

namespace {

// Each test builds its own sequences on the owner made in SetUp, fills them, calls `watch()` and
// then makes the change it examines. The two expect helpers read the log and clear it, so a test
// can chain changes and check each from zero.
class UuidSequences : public SequenceTest {
protected:
    // The base SetUp must run first, because `owner()` creates its element in the model made
    // there.
    void SetUp() override {
        SequenceTest::SetUp();
        o = owner();
        for (int i = 0; i < 4; ++i) u.push_back(generate());
    }
    // The owner element does not hold this sequence. It only serves as the element for which
    // changes are announced, and the caller's pointer decides when the sequence dies.
    std::unique_ptr<UuidSequence> make(const Property& p) {
        return std::make_unique<UuidSequence>(ModelElement::CollectionPrivateTag(), o.getImpl(), p.getImpl());
    }
    // The cast is unchecked. The construction test proves with a `dynamic_cast` that the adapter
    // really has the sequence's interface type.
    static GenericPrimitiveSequenceInterface& generic(UuidSequence& s) {
        return *static_cast<GenericPrimitiveSequenceInterface*>(s.getGenericInterface());
    }
    static Value box(const Uuid& v) { return Value::make<Uuid>(uuidType(), v); }
    // Looks the type up by name on every call, so it does not depend on `StandardTypes::uuidMeta`,
    // which two tests empty.
    static Type uuidType() { return Type(MetaRegistry::getInstance()->getType(u"UUID")); }
    /// The bracket count and announcements of one change.
    void expectOneBracket(const Property& p, const char* what) {
        EXPECT_EQ(log.commits, 1) << what;
        EXPECT_EQ(log.modifyingOf(o, p), 1) << what;
        log.clear();
    }
    // Wider than the check for one bracket: no element and no property may have been announced,
    // not just `o` and one property.
    void expectNoChange(const char* what) {
        EXPECT_EQ(log.commits, 0) << what;
        EXPECT_TRUE(log.modifications.empty()) << what;
        log.clear();
    }

    boost::uuids::random_generator generate;
    Owner o;
    // The tests rely on these four being different. `u[3]` never enters a sequence and stands for
    // the absent value.
    std::vector<Uuid> u;
};

}  // namespace

TEST_F(UuidSequences, ConstructionTakesTheUniqueFlagAndOneReferenceOnTheProperty) {
    const std::int32_t before = refs(pk().tags);
    {
        auto tags = make(pk().tags);
        auto unique = make(pk().uniqueTags);
        // A sequence without owner and property is legal and counts as not unique.
        UuidSequence detached(ModelElement::CollectionPrivateTag(), nullptr, nullptr);
        EXPECT_FALSE(tags->isUnique());
        EXPECT_TRUE(unique->isUnique());
        EXPECT_FALSE(detached.isUnique());
        // Three sequences exist here, but only one is on `tags`, hence a single extra reference.
        // Leaving the scope must give it back.
        EXPECT_EQ(refs(pk().tags), before + 1);
        EXPECT_EQ(tags->getKind(), 1);
        auto* adapter = dynamic_cast<UuidSequence::SequenceInterface*>(tags->getGenericInterface());
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->getCollection(), tags.get());
        // Asking again yields the same adapter, so a caller may compare or keep the pointer while
        // the sequence lives.
        EXPECT_EQ(tags->getGenericInterface(), adapter);
        EXPECT_EQ(tags->getCollectionType().getImpl(), uuidType().getImpl());
    }
    EXPECT_EQ(refs(pk().tags), before);
}

TEST_F(UuidSequences, AnEmptySequence) {
    auto s = make(pk().tags);
    watch();
    EXPECT_EQ(s->size(), 0u);
    EXPECT_TRUE(s->empty());
    EXPECT_TRUE(s->getAllValues().empty());
    EXPECT_EQ(generic(*s).genericIndexOf(box(u[0])), -1);
    // Removing an absent value opens no bracket at all, whereas `clear` commits and announces even
    // with nothing to clear.
    s->genericRemove(box(u[0]));
    expectNoChange("removing from an empty sequence");
    s->clear();
    expectOneBracket(pk().tags, "clear of an empty sequence");
}

TEST_F(UuidSequences, TypedChangesRunInTheBracket) {
    auto s = make(pk().tags);
    watch();
    s->push_back(u[0]);
    expectOneBracket(pk().tags, "push_back");
    s->push_back(u[1]);
    s->push_back(u[0]);
    log.clear();
    EXPECT_EQ(s->m_values, (std::vector<Uuid>{u[0], u[1], u[0]}));
    // Erasing the first of {u0, u1, u0} leaves {u1, u0}, and the returned iterator stands on u1,
    // the element that moved up. Erasing the last one below returns `end()`.
    UuidSequence::iterator next = s->erase(s->begin());
    expectOneBracket(pk().tags, "erase");
    EXPECT_EQ(*next, u[1]);
    next = s->erase(s->begin() + 1);
    EXPECT_EQ(next, s->end());
    log.clear();
    s->clear();
    expectOneBracket(pk().tags, "clear");
    EXPECT_TRUE(s->empty());
}

TEST_F(UuidSequences, CopyValuesCopiesDuplicatesAndLeavesASelfCopyAlone) {
    auto source = make(pk().tags);
    for (const Uuid& v : {u[0], u[0], u[1]}) source->push_back(v);
    auto unique = make(pk().uniqueTags);
    unique->push_back(u[2]);
    watch();
    // A copy takes the source as it is and skips the uniqueness test: u2 is replaced by {u0, u0,
    // u1}, repeat included, in a single bracket.
    unique->copyValues(*source);
    expectOneBracket(pk().uniqueTags, "copyValues");
    EXPECT_EQ(unique->m_values, source->m_values);
    // Source and target are the same vector here, so emptying the target before copying would lose
    // the values.
    unique->copyValues(*unique);
    unique->copyContents(*unique);
    expectNoChange("a copy from itself");
    EXPECT_EQ(unique->m_values, (std::vector<Uuid>{u[0], u[0], u[1]}));
    auto empty = make(pk().tags);
    unique->copyContents(*empty);
    EXPECT_TRUE(unique->empty());
}

TEST_F(UuidSequences, AUniqueSequenceDropsAPresentUuidSilently) {
    auto s = make(pk().uniqueTags);
    s->push_back(u[0]);
    s->push_back(u[1]);
    watch();
    s->push_back(u[0]);
    s->genericAdd(box(u[1]));
    generic(*s).genericInsert(box(u[0]), 0);
    generic(*s).genericReplace(box(u[1]), 0);
    generic(*s).genericReplace(box(u[1]), 1);  // present at the target position itself
    expectNoChange("duplicates offered to a unique sequence");
    EXPECT_EQ(s->m_values, (std::vector<Uuid>{u[0], u[1]}));
    // Only a value found nowhere in the sequence gets through: {u0, u1} becomes {u2, u1}.
    generic(*s).genericReplace(box(u[2]), 0);
    expectOneBracket(pk().uniqueTags, "a new value replacing");
    EXPECT_EQ(s->m_values, (std::vector<Uuid>{u[2], u[1]}));
}

TEST_F(UuidSequences, ADuplicateAllowingSequenceKeepsRepeatsInOrder) {
    auto s = make(pk().tags);
    GenericPrimitiveSequenceInterface& g = generic(*s);
    watch();
    s->genericAdd(box(u[0]));
    s->genericAdd(box(u[1]));
    s->genericAdd(box(u[0]));
    // With {u0, u1, u0} the search reports the first occurrence, 0 and not 2.
    EXPECT_EQ(g.genericIndexOf(box(u[0])), 0);
    EXPECT_EQ(g.genericIndexOf(box(u[1])), 1);
    EXPECT_EQ(g.genericIndexOf(box(u[3])), -1);
    log.clear();
    // Index 1 already holds u1, yet the replacement is still announced. The unique sequence drops
    // the same call without a bracket.
    g.genericReplace(box(u[1]), 1);
    expectOneBracket(pk().tags, "an equal value replacing");
    // Takes out the first match only, so {u0, u1, u0} becomes {u1, u0} and the later repeat stays.
    s->genericRemove(box(u[0]));
    expectOneBracket(pk().tags, "genericRemove");
    EXPECT_EQ(s->m_values, (std::vector<Uuid>{u[1], u[0]}));
    s->genericRemove(box(u[3]));
    expectNoChange("removing an absent value");
}

TEST_F(UuidSequences, IndexAccessThroughTheAdapter) {
    auto s = make(pk().tags);
    GenericPrimitiveSequenceInterface& g = generic(*s);
    s->push_back(u[1]);
    watch();
    // An index equal to the size is valid and appends: {u1} becomes {u1, u2}, and the insert at 0
    // then gives {u0, u1, u2}.
    g.genericInsert(box(u[2]), 1);
    g.genericInsert(box(u[0]), 0);
    EXPECT_EQ(s->m_values, (std::vector<Uuid>{u[0], u[1], u[2]}));
    EXPECT_EQ(log.commits, 2);
    log.clear();
    g.genericRemoveAt(1);
    expectOneBracket(pk().tags, "genericRemoveAt");
    EXPECT_EQ(s->m_values, (std::vector<Uuid>{u[0], u[2]}));

    Value at = g.genericAt(1);
    // The boxed value takes its type from the property, not from a lookup of "UUID" in the
    // registry.
    EXPECT_EQ(at.getType().getImpl(), pk().tags.getImpl()->getType().getImpl());
    EXPECT_EQ(at.getCount(), 1u);
    EXPECT_FALSE(at.getMeta().isCollection());
    EXPECT_EQ(at.getValue<Uuid>(), u[2]);
    EXPECT_EQ(at.deleter(), &Value::genericDeleter<Uuid>);
    EXPECT_EQ(at.cloner(), &Value::genericCloner<Uuid>);
    EXPECT_EQ(at.comparator(), &Value::genericComparator<Uuid>);
    EXPECT_EQ(at.hasher(), &Value::genericHasher<Uuid>);
    EXPECT_TRUE(at.equals(box(u[2])));
    // Compared with the hasher's own result because the UUID hash is keyed per process, so no
    // constant could be expected here.
    EXPECT_EQ(at.hash(), (rz::zero::services::hashers::RZ0Hasher<Uuid, void>{}(u[2])));
    Value copy = at;
    EXPECT_TRUE(copy.equals(at));
}

TEST_F(UuidSequences, GetAllValuesBoxesEveryUuidInOrder) {
    auto s = make(pk().tags);
    for (const Uuid& v : {u[0], u[1], u[0]}) s->push_back(v);
    std::vector<Value> values = s->getAllValues();
    ASSERT_EQ(values.size(), 3u);
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].getType().getImpl(), uuidType().getImpl());
        EXPECT_EQ(values[i].getCount(), 1u);
        EXPECT_EQ(values[i].getValue<Uuid>(), s->m_values[i]);
    }
}

TEST_F(UuidSequences, AValueOfAnotherTypeIsRefusedBeforeAnyChange) {
    auto s = make(pk().tags);
    s->push_back(u[0]);
    GenericPrimitiveSequenceInterface& g = generic(*s);
    const Value text =
        Value::make<std::u16string>(Type(MetaRegistry::getInstance()->getType(u"String")), u"x");
    // The type is right but the count is 2. A sequence entry is one UUID, so matching the type
    // alone is not enough to be accepted.
    const Value several(rz::zero::ValueMeta(uuidType(), 2), new Uuid(u[1]), &Value::genericDeleter<Uuid>,
                        &Value::genericCloner<Uuid>, &Value::genericComparator<Uuid>,
                        &Value::genericHasher<Uuid>);
    watch();
    for (const Value* v : {&text, &several}) {
        const std::u16string name = v == &text ? u"String" : u"UUID";
        // All five entry points check the value first, including the search and the removal, which
        // could otherwise just report nothing found.
        for (auto call : std::initializer_list<std::function<void()>>{
                 [&] { s->genericAdd(*v); }, [&] { s->genericRemove(*v); }, [&] { g.genericInsert(*v, 0); },
                 [&] { g.genericReplace(*v, 0); }, [&] { (void)g.genericIndexOf(*v); }}) {
            Raised r = raisedBy(call);
            EXPECT_EQ(r.key, "CannotCastIncompatibleTypes");
            // The failure names the type of the offered value, so the value with count 2 is
            // reported as "UUID" although that is the type the sequence holds.
            EXPECT_EQ(r.arguments, std::vector<std::u16string>{name});
        }
    }
    // One check after the loop covers all ten refused calls, since the log was not cleared in
    // between.
    expectNoChange("refused values");
    EXPECT_EQ(s->m_values, std::vector<Uuid>{u[0]});
}

TEST_F(UuidSequences, AnIndexAccessTypedByAnotherTypeIsRefused) {
    // The property is typed by an element type while the sequence stores UUIDs. `push_back` does
    // not look at that type, but `genericAt` does and refuses, naming the property's type.
    UuidSequence s(ModelElement::CollectionPrivateTag(), nullptr, pk().list.getImpl());
    s.push_back(u[0]);
    Raised r = raisedBy([&] { (void)generic(s).genericAt(0); });
    EXPECT_EQ(r.key, "CannotCastIncompatibleTypes");
    EXPECT_EQ(r.arguments, std::vector<std::u16string>{u"seqtest.Node"});
}

TEST_F(UuidSequences, AMissingUuidTypeIsLookedUpAgainLater) {
    // Missing at the handle's next fill: a host emptied it, and the registry has no "UUID".
    rz::zero::meta::StandardTypes::uuidMeta = rz::zero::meta::PrimitiveType();
    // The removed types are kept so that they can be indexed again below; the registry is shared,
    // and later tests look up "UUID" too.
    std::vector<Type> removed = MetaRegistry::getInstance()->removeTypeForTesting(u"UUID");
    ASSERT_FALSE(removed.empty());
    auto s = make(pk().tags);
    s->push_back(u[0]);
    EXPECT_EQ(s->getCollectionType().getImpl(), nullptr);
    // The sequence does hold a value, but without a type it cannot be boxed, so the list comes
    // back empty instead of raising a failure.
    EXPECT_TRUE(s->getAllValues().empty());
    for (const Type& t : removed) MetaRegistry::getInstance()->indexType(t);
    // The failed lookup must not be remembered: the same sequence finds the type once it is
    // registered, and the one indexed last is the one found.
    EXPECT_EQ(s->getCollectionType().getImpl(), removed.back().getImpl());
    EXPECT_EQ(s->getAllValues().size(), 1u);
}

TEST_F(UuidSequences, TheCollectionTypeIsTheFrameworksHandleFilledAgainOnceAHostEmptiedIt) {
    auto s = make(pk().tags);
    s->push_back(u[0]);
    const Type uuid = uuidType();
    rz::zero::meta::PrimitiveType& handle = rz::zero::meta::StandardTypes::uuidMeta;
    // The second pass shows that the handle is filled again each time it is emptied, not just
    // once.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        handle = rz::zero::meta::PrimitiveType();  // the host empties it
        // Counted after the handle was emptied, so its own reference is not part of the base.
        const std::int32_t base = refs(uuid);
        EXPECT_EQ(s->getCollectionType().getImpl(), uuid.getImpl());
        EXPECT_EQ(handle.getImpl(), uuid.getImpl());
        EXPECT_EQ(refs(uuid), base + 1);
        // The values handed out are of that type and pass its type test; the
        // handle keeps its one reference.
        const std::vector<Value> all = s->getAllValues();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].getType().getImpl(), uuid.getImpl());
        EXPECT_EQ(all[0].getValue<Uuid>(), u[0]);
        // One reference belongs to the refilled handle and one to the single boxed value in `all`.
        // The further call below adds none, as the handle is already filled.
        EXPECT_EQ(refs(uuid), base + 2);
        EXPECT_EQ(s->getCollectionType().getImpl(), uuid.getImpl());
        EXPECT_EQ(refs(uuid), base + 2);
    }
}

TEST_F(UuidSequences, DetachedCopiesAnnounceNothing) {
    auto live = make(pk().tags);
    live->push_back(u[0]);
    // It has the property but no owner, so there is no element to announce a change for.
    UuidSequence copy(ModelElement::CollectionPrivateTag(), nullptr, pk().tags.getImpl());
    watch();
    copy.copyValues(*live);
    copy.push_back(u[1]);
    copy.clear();
    copy.copyValues(*live);
    EXPECT_EQ(copy.m_values, live->m_values);
    expectNoChange("an owner-less copy");
    {
        // On their own, `clear` and `copyValues` would commit once each. Inside the open
        // transaction they join it, so the log shows one commit for both.
        Transaction t = model->beginTransaction();
        live->clear();
        live->copyValues(copy);
        t.commit();
    }
    EXPECT_EQ(live->m_values, std::vector<Uuid>{u[0]});
    EXPECT_EQ(log.commits, 1);
}
