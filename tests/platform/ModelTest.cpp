// Models, elements and transactions of the modelling framework, and the basics of
// its meta registry, driven through a small element class of the test's own.
#include "foundation/core/except/Exception.hpp"
#include "rz/Model.hpp"
#include "rz/meta/Meta.hpp"
#include "support/Raised.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace rz::zero;
using boost::uuids::uuid;

using vdtest::raisedKey;

/// What the framework asked of Probe elements, summed over all of them.
struct Calls {
    // Raised in the Probe constructor and lowered in its destructor. A return to 0 therefore shows
    // that handles, model and history have all let go of their references.
    int live = 0;
    int storages = 0;
    // Indexed by property index, so the slots are the copies of COUNT and of NAME.
    int copies[2] = {0, 0};
    int restores = 0;
    int revertUnchanged = 0;
};
Calls g_calls;

/// A minimal element class with two properties, index 0 (a number) and index 1
/// (a text), kept the way generated elements keep theirs.
class Probe final : public ModelElement::Impl {
public:
    // PROPERTY_COUNT is the size handed to the storage's base class. A further property also needs
    // a slot in Calls::copies, which copyValue indexes directly, and a branch in each method that
    // tests the index.
    enum : std::uint64_t { COUNT = 0, NAME = 1, PROPERTY_COUNT = 2 };

    class Storage final : public ModelElement::Impl::Storage {
    public:
        explicit Storage(const Probe& p)
            : ModelElement::Impl::Storage(p.getUuid(), p.getModel(), p.getMetaClass(), PROPERTY_COUNT) {}
        // Compares the old values held here with the element's present ones and drops the mark
        // where they agree. With an old count of 5 and a count that went to 7 and back to 5, COUNT
        // is cleared and a later restore leaves it alone.
        void revertUnchanged(ModelElement::Impl* element) override {
            ++g_calls.revertUnchanged;
            auto* p = static_cast<Probe*>(element);
            if (isChanged(COUNT) && p->m_count == count) clearChanged(COUNT);
            if (isChanged(NAME) && p->m_name == name) clearChanged(NAME);
        }
        // These defaults are not old values. A field means something only while isChanged answers
        // true for its index, since copyValue fills one index at a time.
        long count = 0;
        std::u16string name;
    };

    Probe(const Model& model, const uuid& id) : ModelElement::Impl(model, id) { ++g_calls.live; }
    ~Probe() override { --g_calls.live; }

    const meta::Class& getMetaClass() const override { return ModelElement::metaClass(); }

    long count() const noexcept { return m_count; }
    const std::u16string& name() const noexcept { return m_name; }
    /// Makes the next restore of this element fail.
    void failRestores() noexcept { m_failRestore = true; }

    void setCount(long v) { set(m_count, v, COUNT); }
    void setName(const std::u16string& v) { set(m_name, v, NAME); }
    /// Announce and assign in the caller's transaction, opening none of their own.
    void writeCount(long v) {
        // The announcement has to come before the assignment, because the capture copies the field
        // as it stands at that moment. Swapped, a change from 0 to 1 would record 1 as the old
        // value and a rollback would restore nothing.
        notifyModifying(COUNT);
        m_count = v;
    }
    void writeName(const std::u16string& v) {
        notifyModifying(NAME);
        m_name = v;
    }

    Storage* createStorage() const override {
        ++g_calls.storages;
        return new Storage(*this);
    }
    void copyValue(ModelElement::Impl::Storage* storage, std::uint64_t index) const override {
        // Counted per index, so a test can tell a second capture of the same property from a first
        // capture of another one.
        ++g_calls.copies[index];
        auto* s = static_cast<Storage*>(storage);
        if (index == COUNT) s->count = m_count;
        if (index == NAME) s->name = m_name;
    }
    // Restores through the setters, as generated elements do: whatever they
    // announce while the model restores must not be recorded.
    void copyStateFromStorage(ModelElement::Impl::Storage* storage) override {
        ++g_calls.restores;
        // Thrown before any field is touched, so the element keeps its changed values. The flag is
        // not cleared here, so later restores of this element fail as well, and
        // RollbackFinishesWhenOneRestoreFails needs that for a rollback followed by an undo.
        if (m_failRestore) throw std::runtime_error("restore failed");
        auto* s = static_cast<Storage*>(storage);
        if (s->isChanged(COUNT)) setCount(s->count);
        if (s->isChanged(NAME)) setName(s->name);
    }

private:
    // The setter protocol: skip an unchanged value, otherwise announce the index
    // and assign inside a transaction of its own, nested in the caller's.
    template <class T>
    void set(T& field, const T& value, std::uint64_t index) {
        // An equal value opens no transaction and leaves no undo step. A test that wants an
        // announcement in any case uses writeCount or writeName.
        if (field == value) return;
        // The model is empty once it has died before the element. The field is then assigned
        // directly, as nothing is left to record the change.
        Model model = getModel();
        if (!model) {
            field = value;
            return;
        }
        // If the announcement raises, the field has not been assigned yet and t rolls back as it
        // goes out of scope, so a refused change leaves both element and model as they were.
        Transaction t = model->beginTransaction();
        notifyModifying(index);
        field = value;
        t.commit();
    }

    long m_count = 0;
    std::u16string m_name;
    bool m_failRestore = false;
};

// The cast is unchecked: the handle must be non-empty and refer to a Probe. It also works on an
// invalid element, which the tests use to read values after a destroy.
Probe& probe(const ModelElement& e) { return static_cast<Probe&>(*e.getImpl()); }

/// A new Probe announced in `model` in a transaction of its own.
ModelElement createProbe(const Model& model, const uuid& id = ElementImpl::generateNewUuid()) {
    // With a transaction already open this one nests, so the new element belongs to the caller's
    // transaction once it commits. If notifyCreated raises, t rolls back and e gives up its
    // reference, which deletes the Probe.
    Transaction t = model->beginTransaction();
    ModelElement e(new Probe(model, id));
    e->notifyCreated();
    t.commit();
    return e;
}

void destroyIn(const Model& model, const ModelElement& e) {
    // Called with no transaction open, this makes the destruction an undo step of its own.
    Transaction t = model->beginTransaction();
    e->destroy();
    t.commit();
}

// Handed to the model as a bare pointer, so the tests take it off with removeListener. The index
// is part of the text: "modifying 0" is COUNT and "modifying 1" is NAME.
struct EventLog : ModelListener {
    std::vector<std::string> events;
    void created(ModelElement::Impl&) override { events.push_back("created"); }
    void modifying(ModelElement::Impl&, std::uint64_t index) override {
        events.push_back("modifying " + std::to_string(index));
    }
    void destroyed(ModelElement::Impl&) override { events.push_back("destroyed"); }
    void committed() override { events.push_back("committed"); }
    void rolledBack() override { events.push_back("rolledBack"); }
};

class ModelTest : public ::testing::Test {
protected:
    // The counters are global and outlive a test, so each one on this fixture starts again from
    // zero. FrozenModel does not use the fixture and resets them itself.
    void SetUp() override { g_calls = {}; }
    // Dereferences the current handle, so it must not be called once a test has set model to an
    // empty one. The lifetime tests copy the identity first for that reason.
    Model::Impl& m() { return *model.getImpl(); }

    Model model = Model::create();
    const uuid u1 = ElementImpl::generateNewUuid();
    const uuid u2 = ElementImpl::generateNewUuid();
};

// ---------------------------------------------------------------------------
// References, validity and membership.

TEST_F(ModelTest, ElementIsDeletedWhenItsLastReferenceGoes) {
    auto* p = new Probe(model, u1);  // never announced: only handles hold it
    // A raw element starts with no reference. The first handle takes the count to 1 and the copy
    // to 2, so the element must be put in a handle to be released at all.
    EXPECT_EQ(p->refCount(), 0);
    {
        ModelElement a(p);
        ModelElement b = a;
        EXPECT_EQ(p->refCount(), 2);
        a.reset();
        EXPECT_EQ(p->refCount(), 1);
        EXPECT_EQ(g_calls.live, 1);
    }
    EXPECT_EQ(g_calls.live, 0);
}

// A run of handles shifted by one place, as a list's erase and insertion do:
// every element keeps exactly the references it had, in the shifted order.
TEST_F(ModelTest, HandlesShiftedOverAGapKeepTheirCounts) {
    std::vector<Probe*> probes;
    std::vector<ModelElement> run;
    for (int i = 0; i < 5; ++i) {
        probes.push_back(new Probe(model, ElementImpl::generateNewUuid()));
        run.emplace_back(probes.back());
    }
    auto order = [&] {
        std::vector<Probe*> out;
        for (const ModelElement& h : run) out.push_back(static_cast<Probe*>(h.getImpl()));
        return out;
    };
    auto counts = [&] {
        std::vector<std::int32_t> out;
        // Reads through raw pointers, so every probe must still be alive when this runs. It is not
        // called again after the block below, where probes[1] dies.
        for (const Probe* p : probes) out.push_back(p->refCount());
        return out;
    };
    {
        // Moving the handle out leaves place 1 empty, which is the gap to close. The moved handle
        // keeps probes[1] alive to the end of the block, and so its count is still 1 beside those
        // of the four that stay.
        const ModelElement leaving = std::move(run[1]);
        ModelElement::closeGap(run.data() + 1, run.data() + run.size());
        EXPECT_FALSE(run.back().getImpl()) << "the last place is left empty";
        run.pop_back();
        EXPECT_EQ(order(), (std::vector<Probe*>{probes[0], probes[2], probes[3], probes[4]}));
        EXPECT_EQ(counts(), (std::vector<std::int32_t>{1, 1, 1, 1, 1}));
    }
    EXPECT_EQ(g_calls.live, 4) << "the handle that left gave its reference back";

    // The empty handle added at the end gives openGap a free last place to shift into. The gap
    // then appears at the front.
    run.emplace_back();
    ModelElement::openGap(run.data(), run.data() + run.size());
    EXPECT_FALSE(run.front().getImpl()) << "the gap is left empty";
    run.front() = ModelElement(probes[2]);
    EXPECT_EQ(order(), (std::vector<Probe*>{probes[2], probes[0], probes[2], probes[3], probes[4]}));
    // One reference from the place it already had and one from the front. The neighbours that were
    // only shifted stay at 1.
    EXPECT_EQ(probes[2]->refCount(), 2);
    EXPECT_EQ(probes[0]->refCount(), 1);

    // A run of one: the gap is the whole run.
    std::vector<ModelElement> one(1);
    ModelElement::closeGap(one.data(), one.data() + 1);
    ModelElement::openGap(one.data(), one.data() + 1);
    EXPECT_FALSE(one.front().getImpl());

    run.clear();
    EXPECT_EQ(g_calls.live, 0);
}

TEST_F(ModelTest, ElementWithoutAModelIsRefused) {
    // The handle is never completed, so nothing is left to release, and the live count has to be 0
    // again without any clean-up by the test.
    EXPECT_EQ(raisedKey([&] { ModelElement e(new Probe(Model(), u1)); }), "CannotCreateWithoutModel");
    EXPECT_EQ(g_calls.live, 0);
}

TEST_F(ModelTest, ModelHoldsOneReferencePerAnnouncedElement) {
    ModelElement e = createProbe(model, u1);
    Probe* raw = &probe(e);
    m().forgetHistory();  // the committed record keeps references of its own for undo
    // One reference is the handle e and the other is the model's own. When e is reset the raw
    // pointer stays usable, because the model still holds the element.
    EXPECT_EQ(raw->refCount(), 2);
    e.reset();
    EXPECT_EQ(raw->refCount(), 1);
    EXPECT_EQ(g_calls.live, 1);
    EXPECT_EQ(m().findElement(u1).getImpl(), raw);
    EXPECT_EQ(m().size(), 1u);

    // This drops the last handle to the model. The model's end releases its reference to the
    // element, which was the only one left.
    model = Model();
    EXPECT_EQ(g_calls.live, 0);
}

TEST_F(ModelTest, FindElementByUuidAndValidOnly) {
    ModelElement a = createProbe(model, u1);
    ModelElement b = createProbe(model, u2);
    EXPECT_EQ(m().findElement(u1).getImpl(), a.getImpl());
    EXPECT_EQ(m().findElement(u2, FindElementBehavior::ValidOnly).getImpl(), b.getImpl());
    EXPECT_EQ(m().findElement(ElementImpl::generateNewUuid()).getImpl(), nullptr);

    // An element invalidated in place stays in the lookup; ValidOnly skips it.
    a->invalidate();
    // A handle tests false both when it is empty and when its element is invalid. The lookups are
    // therefore compared through getImpl, which tells the two apart.
    EXPECT_FALSE(a);
    EXPECT_EQ(m().findElement(u1).getImpl(), a.getImpl());
    EXPECT_EQ(m().findElement(u1, FindElementBehavior::ValidOnly).getImpl(), nullptr);

    // A new element under that UUID displaces the invalid one.
    ModelElement c = createProbe(model, u1);
    EXPECT_EQ(m().findElement(u1, FindElementBehavior::ValidOnly).getImpl(), c.getImpl());
}

TEST_F(ModelTest, DuplicateUuidOfAValidElementIsRefused) {
    ModelElement a = createProbe(model, u1);
    // The refusal is raised inside createProbe, whose transaction rolls back and whose handle
    // deletes the second Probe. Hence one live element, a size of 1 and no transaction left open.
    EXPECT_EQ(raisedKey([&] { createProbe(model, u1); }), "DuplicateElement");
    EXPECT_EQ(m().findElement(u1).getImpl(), a.getImpl());
    EXPECT_TRUE(a);
    EXPECT_EQ(m().size(), 1u);
    EXPECT_EQ(g_calls.live, 1);
    EXPECT_FALSE(m().inTransaction());
}

TEST_F(ModelTest, DestroyRemovesAndInvalidatesAndHistoryKeepsItForUndo) {
    ModelElement e = createProbe(model, u1);
    destroyIn(model, e);
    EXPECT_FALSE(e);
    EXPECT_EQ(m().findElement(u1).getImpl(), nullptr);
    EXPECT_EQ(m().size(), 0u);

    // With this handle gone only the history refers to the element. It stays alive until
    // forgetHistory drops the record.
    e.reset();
    EXPECT_EQ(g_calls.live, 1) << "the committed destroy can still be undone";
    m().forgetHistory();
    EXPECT_EQ(g_calls.live, 0);
}

TEST_F(ModelTest, ChangesOutsideATransactionAreRefused) {
    ModelElement e = createProbe(model, u1);
    EXPECT_EQ(raisedKey([&] { e->notifyModifying(Probe::COUNT); }), "NoTransaction");
    EXPECT_EQ(raisedKey([&] { e->destroy(); }), "NoTransaction");
    // The temporary handle owns the new Probe and is destroyed as the exception leaves, so the
    // live count below stays at 1.
    EXPECT_EQ(raisedKey([&] { ModelElement(new Probe(model, u2))->notifyCreated(); }), "NoTransaction");
    EXPECT_TRUE(e);
    EXPECT_EQ(m().findElement(u1).getImpl(), e.getImpl());
    EXPECT_EQ(m().findElement(u2).getImpl(), nullptr);
    // The refusal comes before any capture: not one storage was made for the changes attempted
    // above.
    EXPECT_EQ(g_calls.storages, 0);
    EXPECT_EQ(g_calls.live, 1);
}

// The registry's model is the frozen one.
TEST(FrozenModel, RefusesChangeUntilThawed) {
    g_calls = {};
    meta::MetaRegistry* registry = meta::MetaRegistry::getInstance();
    // The registry and its model are shared by the whole process, so the lock is held for the
    // entire test while the model is thawed and changed.
    std::lock_guard lock(registry->getMutex());
    const Model& frozen = registry->getModel();
    Model::Freezer& freezer = registry->getFreezer();
    const uuid id = ElementImpl::generateNewUuid();
    ASSERT_TRUE(freezer.isFrozen());

    EXPECT_EQ(raisedKey([&] { createProbe(frozen, id); }), "ModelFrozen");
    EXPECT_EQ(frozen->findElement(id).getImpl(), nullptr);
    EXPECT_EQ(g_calls.live, 0);

    ModelElement e;
    {
        Model::Thawer outer = freezer.thaw();
        { Model::Thawer inner = freezer.thaw(); }
        // The inner thaw has ended by now and the outer one still holds. The model freezes again
        // only when the outer one goes out of scope.
        EXPECT_FALSE(freezer.isFrozen()) << "thaws nest";
        e = createProbe(frozen, id);
    }
    ASSERT_TRUE(freezer.isFrozen());
    // The value has to differ from the present 0. With setCount(0) the setter would return before
    // it reached the model, and nothing would be raised.
    EXPECT_EQ(raisedKey([&] { probe(e).setCount(3); }), "ModelFrozen");
    EXPECT_EQ(probe(e).count(), 0);
    // Undoing is a change too.
    EXPECT_EQ(raisedKey([&] { frozen->undo(); }), "ModelFrozen");
    EXPECT_TRUE(e);

    // This thaw lasts to the end of the test. The element is destroyed under it so that the shared
    // model is not left holding it.
    Model::Thawer thaw = freezer.thaw();
    probe(e).setCount(3);
    EXPECT_EQ(probe(e).count(), 3);
    destroyIn(frozen, e);
    EXPECT_FALSE(e);
}

// ---------------------------------------------------------------------------
// Transactions.

TEST_F(ModelTest, RollbackRestoresOldValuesRevivesDestroyedAndDropsCreated) {
    ModelElement kept = createProbe(model);
    probe(kept).setCount(1);
    probe(kept).setName(u"a");
    ModelElement doomed = createProbe(model, u1);
    ModelElement created;
    {
        // Never committed, so the end of the block rolls it back. The transactions that the
        // setters and createProbe commit inside it are nested, and their changes go back with it.
        Transaction t = m().beginTransaction();
        probe(kept).setCount(2);
        probe(kept).setName(u"b");
        doomed->destroy();
        created = createProbe(model, u2);
    }
    EXPECT_EQ(probe(kept).count(), 1);
    EXPECT_EQ(probe(kept).name(), u"a");
    EXPECT_TRUE(doomed);
    EXPECT_EQ(m().findElement(u1).getImpl(), doomed.getImpl());
    // The handle still refers to the Probe, which is why it can be asked at all. Only the
    // element's validity and its place in the model are gone.
    EXPECT_FALSE(created);
    EXPECT_EQ(m().findElement(u2).getImpl(), nullptr);
    EXPECT_FALSE(m().inTransaction());
}

TEST_F(ModelTest, InnerCommitMergesAndOuterRollbackUndoesIt) {
    ModelElement e = createProbe(model);
    probe(e).setCount(1);
    ModelElement created;
    {
        Transaction outer = m().beginTransaction();
        {
            Transaction inner = m().beginTransaction();
            probe(e).setCount(2);
            created = createProbe(model, u1);
            inner.commit();
        }
        // The inner commit closed one frame and handed its changes to the outer one, which is
        // still open and can still take them back.
        EXPECT_EQ(m().transactionDepth(), 1u);
        EXPECT_EQ(probe(e).count(), 2);
        EXPECT_TRUE(created);
    }
    EXPECT_EQ(probe(e).count(), 1);
    EXPECT_FALSE(created);
    EXPECT_EQ(m().findElement(u1).getImpl(), nullptr);
}

TEST_F(ModelTest, ElementsAnInnerFrameCreatedAreTheOuterFramesOnceItCommits) {
    // More elements than the frames' first tables hold, so that both grow and
    // the merge makes room for many.
    constexpr long kCount = 300;
    std::vector<ModelElement> made;
    {
        Transaction outer = m().beginTransaction();
        {
            Transaction inner = m().beginTransaction();
            for (long i = 0; i < kCount; ++i) made.push_back(createProbe(model));
            inner.commit();
        }
        // writeCount is used because setCount would open a transaction of its own. That nested
        // frame did not create the element, so it would capture an old value and the count of
        // storages would not stay 0.
        for (long i = 0; i < kCount; ++i) probe(made[i]).writeCount(i);
        EXPECT_EQ(g_calls.storages, 0) << "the frame that created them keeps no old values";
        {
            Transaction nested = m().beginTransaction();
            // writeCount announces without comparing, so element 0, written with the value it
            // already has, is captured too. That makes exactly 300 storages and not 299.
            for (long i = 0; i < kCount; ++i) probe(made[i]).writeCount(-i);
            EXPECT_EQ(g_calls.storages, kCount) << "a frame inside the creating one captures";
        }
        // The nested frame was not committed, so its end put back the values of the outer frame:
        // element 5 went from 5 to -5 and is 5 again.
        for (long i = 0; i < kCount; ++i) ASSERT_EQ(probe(made[i]).count(), i) << i;
        outer.commit();
    }
    // A later transaction did not create them: it captures, and undo restores.
    {
        Transaction later = m().beginTransaction();
        for (long i = 0; i < kCount; ++i) probe(made[i]).writeCount(kCount);
        later.commit();
    }
    // 300 storages come from the nested frame that was rolled back and 300 from the later
    // transaction. The frame that created the elements added none.
    EXPECT_EQ(g_calls.storages, 2 * kCount);
    // The first undo takes back the later transaction, so the counts go from 300 to i. The second
    // takes back the outer one and with it the creation of the elements.
    ASSERT_TRUE(m().undo());
    for (long i = 0; i < kCount; ++i) ASSERT_EQ(probe(made[i]).count(), i) << i;
    ASSERT_TRUE(m().undo());
    for (const ModelElement& e : made) EXPECT_FALSE(e);
}

TEST_F(ModelTest, InnerRollbackUndoesOnlyTheInnerChanges) {
    ModelElement e = createProbe(model);
    probe(e).setCount(1);
    probe(e).setName(u"a");
    // Drops the records of the set-up, so the outer transaction is the one step that the undo at
    // the end can take back.
    m().forgetHistory();
    ModelElement ofOuter;
    {
        Transaction outer = m().beginTransaction();
        probe(e).setCount(2);
        ofOuter = createProbe(model, u1);
        probe(ofOuter).setCount(10);
        ModelElement ofInner;
        {
            Transaction inner = m().beginTransaction();
            probe(e).setCount(3);
            probe(e).setName(u"b");
            // The element was created by the outer frame, not by this one, so its 10 is captured
            // and comes back when the inner frame rolls back.
            probe(ofOuter).setCount(11);
            ofInner = createProbe(model, u2);
        }
        EXPECT_EQ(probe(e).count(), 2);
        EXPECT_EQ(probe(e).name(), u"a");
        EXPECT_EQ(probe(ofOuter).count(), 10) << "the outer transaction's new element keeps its outer value";
        EXPECT_TRUE(ofOuter);
        EXPECT_FALSE(ofInner);
        EXPECT_EQ(m().findElement(u2).getImpl(), nullptr);
        outer.commit();
    }
    EXPECT_EQ(probe(e).count(), 2);
    EXPECT_EQ(probe(ofOuter).count(), 10);

    ASSERT_TRUE(m().undo());
    // The undo goes back to the value before the outer transaction began, which is 1. The 2 and 3
    // were steps within it and are not kept as stages.
    EXPECT_EQ(probe(e).count(), 1);
    EXPECT_FALSE(ofOuter);
}

TEST_F(ModelTest, OldValuesAreCapturedOncePerElementAndIndexPerFrame) {
    ModelElement e = createProbe(model);
    ModelElement f = createProbe(model);
    {
        Transaction t = m().beginTransaction();
        // Only the first write copies the old value, 0. A capture at the second or third would
        // have replaced it with 1 or 2, and a rollback would stop halfway.
        for (long v : {1, 2, 3}) probe(e).writeCount(v);
        probe(e).writeName(u"x");
        probe(e).writeName(u"y");
        probe(f).writeCount(7);
        EXPECT_EQ(g_calls.storages, 2);
        // One copy for e and one for f. The name was written twice but on a single element, so it
        // was copied once.
        EXPECT_EQ(g_calls.copies[Probe::COUNT], 2);
        EXPECT_EQ(g_calls.copies[Probe::NAME], 1);
        // The frame holds the values from before it began.
        auto* s = static_cast<Probe::Storage*>(m().currentStorage(*e.getImpl()));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->count, 0);
        EXPECT_EQ(s->name, u"");
        EXPECT_TRUE(s->isChanged(Probe::COUNT));
        EXPECT_TRUE(s->isChanged(Probe::NAME));
        {
            // A nested frame captures anew, once, the value it started from.
            Transaction inner = m().beginTransaction();
            probe(e).writeCount(4);
            probe(e).writeCount(5);
            // The two storages of the outer frame and one of the inner. The inner frame saw only
            // COUNT, so the number of NAME copies stays at 1.
            EXPECT_EQ(g_calls.storages, 3);
            EXPECT_EQ(g_calls.copies[Probe::COUNT], 3);
            EXPECT_EQ(g_calls.copies[Probe::NAME], 1);
            EXPECT_EQ(static_cast<Probe::Storage*>(m().currentStorage(*e.getImpl()))->count, 3);
        }
        // The inner frame ended without a commit and put back 3, its own starting value, not the 0
        // that the outer frame holds.
        EXPECT_EQ(probe(e).count(), 3);
        EXPECT_EQ(probe(e).name(), u"y");
        t.commit();
    }
    EXPECT_EQ(g_calls.storages, 3);
    EXPECT_EQ(g_calls.copies[Probe::COUNT], 3);
    EXPECT_EQ(g_calls.copies[Probe::NAME], 1);

    // A setter's own transaction is a frame as well: one capture in it, none
    // more in the enclosing frame that has seen the index already.
    g_calls = {};
    {
        Transaction t = m().beginTransaction();
        probe(e).writeCount(8);
        // The setter's frame captures 8, the value it started from. When it merges, the outer
        // frame keeps the older 3 it already had, and the storage checked below still shows 3.
        probe(e).setCount(9);
        EXPECT_EQ(g_calls.storages, 2);
        EXPECT_EQ(g_calls.copies[Probe::COUNT], 2);
        EXPECT_EQ(static_cast<Probe::Storage*>(m().currentStorage(*e.getImpl()))->count, 3);
    }
    EXPECT_EQ(probe(e).count(), 3);
}

TEST_F(ModelTest, NothingIsCapturedForElementsCreatedInTheSameTransaction) {
    {
        Transaction t = m().beginTransaction();
        ModelElement e = createProbe(model);
        probe(e).writeCount(5);
        probe(e).writeName(u"n");
        ModelElement f;
        {
            Transaction inner = m().beginTransaction();
            f = createProbe(model);
            probe(f).writeCount(1);
            inner.commit();
        }
        // Created by an inner transaction that merged into this one.
        probe(f).writeCount(2);
        // No storage exists for an element that this transaction created. A rollback drops the
        // element as a whole, so there is no old value to put back.
        EXPECT_EQ(m().currentStorage(*e.getImpl()), nullptr);
        EXPECT_EQ(m().currentStorage(*f.getImpl()), nullptr);
        t.commit();
    }
    EXPECT_EQ(g_calls.storages, 0);
    EXPECT_EQ(g_calls.copies[Probe::COUNT] + g_calls.copies[Probe::NAME], 0);
}

TEST_F(ModelTest, NothingIsCapturedForElementsNotAnnouncedToTheModel) {
    ModelElement unannounced(new Probe(model, u1));
    {
        Transaction t = m().beginTransaction();
        probe(unannounced).writeCount(3);
        EXPECT_EQ(m().currentStorage(*unannounced.getImpl()), nullptr);
    }
    EXPECT_EQ(g_calls.storages, 0);
    // The written value survives the rollback because nothing was recorded for an element the
    // model does not know.
    EXPECT_EQ(probe(unannounced).count(), 3);
}

// A destroyed element is out of the model: a change to it could be recorded
// nowhere, and an undo of its destruction would bring the change back with it.
TEST_F(ModelTest, ElementNoLongerValidRefusesEveryChange) {
    ModelElement destroyed = createProbe(model);
    probe(destroyed).setCount(1);
    destroyIn(model, destroyed);
    ModelElement rolledBack;
    {
        Transaction t = m().beginTransaction();
        rolledBack = createProbe(model);
    }
    ASSERT_FALSE(destroyed);
    ASSERT_FALSE(rolledBack);

    EventLog log;
    m().addListener(&log);
    for (const ModelElement& e : {destroyed, rolledBack}) {
        const long before = probe(e).count();
        // 7 differs from both present counts, 1 for the destroyed element and 0 for the
        // rolled-back one, so the setter reaches the announcement in both rounds instead of
        // returning early.
        auto raised = vdtest::raisedBy([&] { probe(e).setCount(7); });
        EXPECT_EQ(raised.key, "InvalidElement");
        EXPECT_EQ(raised.arguments, std::vector<std::u16string>{e->identifier()});
        {
            // An explicit transaction is needed here: without one the three calls would be refused
            // for the lack of it, and not for the invalid element. The refusals leave it open, so
            // the commit still works.
            Transaction t = m().beginTransaction();
            EXPECT_EQ(raisedKey([&] { probe(e).writeName(u"x"); }), "InvalidElement");
            EXPECT_EQ(raisedKey([&] { e->destroy(); }), "InvalidElement");
            EXPECT_EQ(raisedKey([&] { e->destroyRecursively(); }), "InvalidElement");
            t.commit();
        }
        EXPECT_EQ(probe(e).count(), before);
        EXPECT_EQ(probe(e).name(), u"");
    }
    m().removeListener(&log);
    // Nothing was announced: the setter's own transactions rolled back, the
    // others committed nothing.
    EXPECT_EQ(log.events, (std::vector<std::string>{"rolledBack", "committed", "rolledBack", "committed"}));

    // Undoing the destruction brings the element back as it was destroyed.
    ASSERT_TRUE(m().undo());  // the second empty transaction
    ASSERT_TRUE(m().undo());  // the first
    ASSERT_TRUE(m().undo());  // the destruction
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(probe(destroyed).count(), 1);
}

TEST_F(ModelTest, NothingIsCapturedWhileARollbackOrUndoRestores) {
    ModelElement e = createProbe(model);
    probe(e).setCount(1);
    m().forgetHistory();
    EventLog log;
    m().addListener(&log);
    int captured = 0;
    {
        Transaction t = m().beginTransaction();
        probe(e).setCount(2);
        // Read before the block ends, so that the comparison below covers the rollback alone and
        // not the capture made by the setter.
        captured = g_calls.storages;
    }
    EXPECT_EQ(probe(e).count(), 1);
    EXPECT_EQ(g_calls.restores, 1);
    EXPECT_EQ(g_calls.storages, captured) << "the restore's own setter call recorded something";
    EXPECT_FALSE(m().canUndo());
    EXPECT_FALSE(m().inTransaction());
    // copyStateFromStorage goes through setCount, which announces and commits as usual. Neither
    // reaches the listener while the model restores, so only the original change and the rollback
    // are logged.
    EXPECT_EQ(log.events, (std::vector<std::string>{"modifying 0", "rolledBack"}));

    probe(e).setCount(2);
    captured = g_calls.storages;
    ASSERT_TRUE(m().undo());
    EXPECT_EQ(probe(e).count(), 1);
    EXPECT_EQ(g_calls.storages, captured);
    // The undo used up its record, and the setter call that restored the value left no new one
    // behind.
    EXPECT_FALSE(m().canUndo());
    m().removeListener(&log);
}

TEST_F(ModelTest, RevertUnchangedRunsOnEveryStorageAtTheOutermostCommit) {
    ModelElement e = createProbe(model);
    probe(e).setCount(5);
    probe(e).setName(u"a");
    m().forgetHistory();
    // The set-up also committed transactions, so the counters are cleared to count only what
    // happens from here on.
    g_calls = {};
    {
        Transaction t = m().beginTransaction();
        probe(e).setCount(7);
        probe(e).setName(u"b");
        {
            Transaction inner = m().beginTransaction();
            // Brings the count back to the 5 it had before t. The inner frame holds 7 as its old
            // value, and the merge leaves the 5 that t captured earlier in place.
            probe(e).setCount(5);
            inner.commit();
        }
        EXPECT_EQ(g_calls.revertUnchanged, 0) << "an inner commit is not final";
        t.commit();
    }
    EXPECT_EQ(g_calls.revertUnchanged, 1);
    ModelElement::Impl::Storage* s = nullptr;
    // The storage is looked at after the commit, when revertUnchanged has compared 5 with 5 and
    // cleared COUNT. The name went from "a" to "b" and keeps its mark.
    ASSERT_NE(s = m().lastCommittedStorage(*e.getImpl()), nullptr);
    EXPECT_FALSE(s->isChanged(Probe::COUNT)) << "the count ended where it began";
    EXPECT_TRUE(s->isChanged(Probe::NAME));

    ASSERT_TRUE(m().undo());
    EXPECT_EQ(probe(e).name(), u"a");
    // COUNT is no longer marked, so the undo does not write it. It reads 5 because it already
    // ended there.
    EXPECT_EQ(probe(e).count(), 5);
}

TEST_F(ModelTest, UndoRevertsTheLastCommittedTransactionOnce) {
    ModelElement e = createProbe(model);
    ModelElement doomed = createProbe(model, u1);
    m().forgetHistory();
    EXPECT_FALSE(m().canUndo());
    // With an empty history undo answers false and raises nothing. Only an open transaction makes
    // it raise, as shown below.
    EXPECT_FALSE(m().undo());

    ModelElement created;
    {
        Transaction t = m().beginTransaction();
        probe(e).setCount(4);
        doomed->destroy();
        created = createProbe(model, u2);
        // The refusal does not disturb the open transaction: its changes are all there for the
        // commit that follows.
        EXPECT_EQ(raisedKey([&] { m().undo(); }), "TransactionOpen");
        t.commit();
    }
    ASSERT_TRUE(m().canUndo());
    ASSERT_TRUE(m().undo());
    EXPECT_EQ(probe(e).count(), 0);
    EXPECT_TRUE(doomed);
    EXPECT_EQ(m().findElement(u1).getImpl(), doomed.getImpl());
    EXPECT_FALSE(created);
    EXPECT_EQ(m().findElement(u2).getImpl(), nullptr);

    // It is not undone a second time.
    EXPECT_FALSE(m().canUndo());
    EXPECT_FALSE(m().undo());
    EXPECT_TRUE(doomed);
}

TEST_F(ModelTest, ListenersSeeEveryNotification) {
    EventLog log;
    m().addListener(&log);
    {
        Transaction outer = m().beginTransaction();
        ModelElement e = createProbe(model);  // an inner commit: not final, not reported
        probe(e).setCount(1);
        {
            Transaction inner = m().beginTransaction();
            probe(e).setName(u"x");
            inner.commit();
        }
        e->destroy();
        outer.commit();
    }
    // Five events and a single "committed": the commits inside createProbe and setCount, and the
    // one of the named inner transaction, are nested and not reported. An element created and
    // destroyed in the same transaction is still announced both times.
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"created", "modifying 0", "modifying 1", "destroyed", "committed"}));

    log.events.clear();
    {
        Transaction t = m().beginTransaction();
        createProbe(model);
    }
    EXPECT_EQ(log.events, (std::vector<std::string>{"created", "rolledBack"}));

    log.events.clear();
    m().removeListener(&log);
    createProbe(model);
    EXPECT_TRUE(log.events.empty());
}

// A transaction that outlives its outer one (moved into longer-lived storage)
// is over once the outer commits it; it must not act on frames opened later.
TEST_F(ModelTest, TransactionCommittedWithItsOuterOneIsOver) {
    ModelElement e = createProbe(model);
    std::optional<Transaction> stale;
    {
        Transaction outer = m().beginTransaction();
        // Kept in an optional declared outside the block, so it lives on after outer has ended. At
        // this point it is the second open frame.
        stale.emplace(m().beginTransaction());
        probe(e).setCount(1);
        // Committed while the frame held by stale is still open, so the outer commit has to take
        // that frame's changes with it.
        outer.commit();
    }
    EXPECT_EQ(probe(e).count(), 1);
    EXPECT_FALSE(m().inTransaction());
    EXPECT_FALSE(stale->isOpen());
    EXPECT_EQ(raisedKey([&] { stale->commit(); }), "TransactionNotOpen");
    {
        Transaction later = m().beginTransaction();
        Transaction laterInner = m().beginTransaction();
        probe(e).setCount(2);
        // When it was opened, stale stood at depth 2, where laterInner stands now. Its destructor
        // must not take the newer frame for its own, or the count would fall back from 2 to 1.
        stale.reset();
        EXPECT_EQ(m().transactionDepth(), 2u);
        EXPECT_EQ(probe(e).count(), 2);
        laterInner.commit();
        later.commit();
    }
    EXPECT_EQ(probe(e).count(), 2);
}

TEST_F(ModelTest, RollbackFinishesWhenOneRestoreFails) {
    ModelElement failing = createProbe(model);
    ModelElement other = createProbe(model);
    probe(failing).failRestores();
    {
        Transaction outer = m().beginTransaction();
        probe(other).setCount(1);
        Transaction inner = m().beginTransaction();
        probe(failing).setCount(1);
        probe(other).setName(u"x");
        // Merged, so the outer frame now has to restore both the count and the name of other,
        // along with the element whose restore raises.
        inner.commit();
    }  // no commit: rolled back from a destructor, which cannot pass the failure on
    EXPECT_EQ(probe(other).count(), 0);
    EXPECT_EQ(probe(other).name(), u"");
    EXPECT_FALSE(m().inTransaction());

    // Undo finishes too, then reports the failure.
    {
        Transaction t = m().beginTransaction();
        // The failed restore left this element at 1, so 2 is a real change and is recorded. With 1
        // the setter would return early and the undo would have nothing that fails.
        probe(failing).setCount(2);
        probe(other).setCount(2);
        t.commit();
    }
    EXPECT_THROW(m().undo(), std::runtime_error);
    EXPECT_EQ(probe(other).count(), 0);
    // The restoring state has to end even though undo raised. If it stayed set, changes made later
    // would go unrecorded.
    EXPECT_FALSE(m().isRestoring());
}

// ---------------------------------------------------------------------------
// Model lifetime and the model table.

TEST_F(ModelTest, ModelTableFindsLiveModelsByIdentity) {
    Model other = Model::create();
    EXPECT_NE(m().identity(), other->identity());
    EXPECT_EQ(Model::Impl::findByIdentity(m().identity()), model);
    EXPECT_EQ(Model::Impl::findByIdentity(other->identity()), other);
    EXPECT_FALSE(Model::Impl::findByIdentity(u"no such model"));

    // Copied before the model goes, since afterwards there is no model left to ask for its
    // identity.
    const std::u16string gone = other->identity();
    other = Model();
    EXPECT_FALSE(Model::Impl::findByIdentity(gone));
    EXPECT_EQ(Model::Impl::findByIdentity(m().identity()), model);
}

TEST_F(ModelTest, ModelThatDiesFirstDetachesItsElements) {
    ModelElement e = createProbe(model, u1);
    probe(e).setCount(1);
    ModelElement loose(new Probe(model, u2));  // constructed for the model, never announced
    // This was the last handle to the model. Elements do not keep their model alive, so it ends
    // here while e and loose still hold theirs.
    model = Model();

    EXPECT_EQ(g_calls.live, 2);
    for (const ModelElement* x : {&e, &loose}) {
        EXPECT_FALSE((*x)->getModel());
        EXPECT_EQ((*x)->getModelImpl(), nullptr);
    }
    // Detached, it changes without records and can still be destroyed.
    probe(e).setCount(2);
    // No transaction is open, yet this raises nothing: without a model the rule that a change
    // needs a transaction does not apply, and the same goes for destroy below.
    e->notifyModifying(Probe::COUNT);
    EXPECT_EQ(probe(e).count(), 2);
    e->destroy();
    EXPECT_FALSE(e);
    e.reset();
    loose.reset();
    EXPECT_EQ(g_calls.live, 0);
}

TEST_F(ModelTest, OpenTransactionKeepsItsModelAlive) {
    ModelElement e = createProbe(model);
    const std::u16string id = m().identity();
    {
        Transaction t = m().beginTransaction();
        probe(e).setCount(4);
        // From here on only the open transaction holds the model, which is why the lookup by
        // identity still finds it.
        model = Model();
        EXPECT_TRUE(t.isOpen());
        EXPECT_TRUE(Model::Impl::findByIdentity(id));
    }
    // The rollback ran on the live model; its end released the model.
    EXPECT_EQ(probe(e).count(), 0);
    EXPECT_FALSE(Model::Impl::findByIdentity(id));
    // The element outlives the model through its handle and has been detached from it.
    EXPECT_FALSE(e->getModel());
}

// An inner transaction kept past its outer one's rollback, and past the end of
// the model itself: it is over, and neither asking nor destroying it reaches
// the model.
TEST_F(ModelTest, ATransactionOutlivingItsModelIsOverAndHarmless) {
    ModelElement e = createProbe(model);
    const std::u16string id = m().identity();
    std::optional<Transaction> stale;
    {
        Transaction outer = m().beginTransaction();
        stale.emplace(m().beginTransaction());
        probe(e).setCount(3);
        // The open transactions now hold the model. The end of outer rolls back the inner frame as
        // well, and the lookup below shows that stale does not keep the model alive after that.
        model = Model();
    }
    EXPECT_FALSE(Model::Impl::findByIdentity(id));
    EXPECT_FALSE(stale->isOpen());
    EXPECT_EQ(raisedKey([&] { stale->commit(); }), "TransactionNotOpen");
    stale.reset();
    EXPECT_EQ(probe(e).count(), 0);
}

// ---------------------------------------------------------------------------
// Meta registry basics.

TEST(MetaRegistryBasics, PrimitiveTypesExistFromTheStart) {
    meta::MetaRegistry* registry = meta::MetaRegistry::getInstance();
    for (const char16_t* name : {u"UInteger64", u"UUID", u"String", u"Boolean"}) {
        // Narrows the name one character at a time, which fits the plain ASCII names in this list.
        // The trace tells which name a failing check belongs to.
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        meta::PrimitiveType t = registry->getPrimitiveType(name);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->getName(), name);
        EXPECT_EQ(registry->getType(name).getImpl(), t.getImpl());
        EXPECT_EQ(t->getMetaClass().getImpl(), registry->primitiveTypeClass().getImpl());
        // The types are ordinary elements of the registry's model, so a lookup by UUID gives the
        // same object as a lookup by name.
        EXPECT_EQ(registry->getModel()->findElement(t->getUuid()).getImpl(), t.getImpl());
    }
}

TEST(MetaRegistryBasics, UnknownNamesAnswerEmptyHandles) {
    meta::MetaRegistry* registry = meta::MetaRegistry::getInstance();
    EXPECT_FALSE(registry->getType(u"no.such.Type"));
    EXPECT_FALSE(registry->getType(u""));
    EXPECT_FALSE(registry->getPrimitiveType(u"no.such.Type"));
    // A class is a type but not a primitive one.
    EXPECT_TRUE(registry->getType(u"rz.zero.meta.Class"));
    EXPECT_FALSE(registry->getPrimitiveType(u"rz.zero.meta.Class"));
    EXPECT_FALSE(registry->getClassByName("no.such.Class"));
}

// Shared by the two tests below. The first never commits, so its rollback leaves both UUIDs free
// for the second.
const char* const kClassUuid = "6a1f3c2e-0b4d-4e5f-8a9b-0c1d2e3f4a5b";
const char* const kPropertyUuid = "7b2e4d3f-1c5e-4f60-9bac-1d2e3f4a5b6c";

TEST(MetaRegistryBasics, EmptyTypeHandlesRaiseNoSuchType) {
    meta::MetaRegistry* registry = meta::MetaRegistry::getInstance();
    // Declared before the transaction and therefore destroyed after it, so the rollback at the end
    // of the test still runs within the scope.
    meta::RegistryBuildScope scope(registry);
    Transaction t = registry->getModel()->beginTransaction(true);
    meta::AbstractMetaPackage mp;
    meta::Class c = mp.createClass(u"Probe", "test.meta.Probe", false, kClassUuid);
    meta::Property p = mp.createProperty(u"count", ValueFlags::Single, false, kPropertyUuid);

    EXPECT_EQ(raisedKey([&] { c->setSuperclass(meta::Class()); }), "NoSuchType");
    EXPECT_EQ(raisedKey([&] { p->setType(meta::Type()); }), "NoSuchType");
    // A refused call leaves the earlier value as it was, here still empty. The same objects then
    // accept valid types.
    EXPECT_EQ(c->getSuperclass().getImpl(), nullptr);
    EXPECT_EQ(p->getType().getImpl(), nullptr);

    p->setType(registry->getPrimitiveType(u"UInteger64"));
    c->setSuperclass(ModelElement::metaClass());
    EXPECT_EQ(p->getType().getImpl(), registry->getPrimitiveType(u"UInteger64").getImpl());
    EXPECT_TRUE(c->conformsTo(ModelElement::metaClass()));
}

TEST(MetaRegistryBasics, RolledBackTransactionLeavesNoCreatedMetaObjectFindable) {
    meta::MetaRegistry* registry = meta::MetaRegistry::getInstance();
    const Model& model = registry->getModel();
    meta::AbstractMetaPackage mp;
    // Builds the same package, class and property each time. Without a commit, t rolls back as the
    // lambda returns, after the handles have been put in the result, so the caller gets handles to
    // elements that are no longer valid.
    auto build = [&](bool commit) {
        meta::RegistryBuildScope scope(registry);
        Transaction t = model->beginTransaction(true);
        meta::Package pkg = mp.createPackage(u"probe", u"urn:test:probe");
        meta::Class c = mp.createClass(u"Rolled", "test.meta.Rolled", false, kClassUuid);
        meta::Property p = mp.createProperty(u"count", ValueFlags::Single, false, kPropertyUuid);
        c->setOwningPackage(pkg);
        p->setOwningType(meta::StructuredType(c));
        registry->registerTypeNames(c, "test::meta::Rolled", "test.meta.Rolled", "");
        // The name can be looked up while the transaction is still open. This also shows that the
        // later failure to find it comes from the rollback and not from a registration that never
        // took place.
        EXPECT_EQ(registry->getType(u"test.meta.Rolled").getImpl(), c.getImpl());
        if (commit) t.commit();
        return std::vector<ModelElement>{pkg, c, p};
    };

    const std::vector<ModelElement> rolledBack = build(false);
    EXPECT_FALSE(registry->getType(u"test.meta.Rolled"));
    EXPECT_FALSE(registry->getClassByName("test.meta.Rolled"));
    // The class was registered under both spellings, so the rollback has to clear both of them
    // from the registry's name lookup, apart from removing the element from the model.
    EXPECT_FALSE(registry->getClassByName("test::meta::Rolled"));
    for (const ModelElement& e : rolledBack) {
        EXPECT_FALSE(e);
        // The UUID can still be read from an invalid element, because the handle keeps the object
        // itself alive.
        EXPECT_EQ(model->findElement(e->getUuid()).getImpl(), nullptr);
    }

    // The same UUIDs are free again, and a committed build is findable.
    const std::vector<ModelElement> committed = build(true);
    // Place 1 is the class, as build returns the package, the class and the property in that
    // order.
    EXPECT_EQ(registry->getType(u"test.meta.Rolled").getImpl(), committed[1].getImpl());
    EXPECT_EQ(registry->getClassByName("test.meta.Rolled").getImpl(), committed[1].getImpl());
    for (const ModelElement& e : committed)
        EXPECT_EQ(model->findElement(e->getUuid()).getImpl(), e.getImpl());
}

}  // namespace
