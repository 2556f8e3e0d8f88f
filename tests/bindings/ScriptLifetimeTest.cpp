// Host objects of a script that outlive what they stand for: commands whose
// model the script no longer holds, commands a rolled-back transaction took
// away, collections of a command the script let go; and whole scripts on
// several threads, each with its own model; and which failures reach the
// host's error path.
#include "ScriptFixture.hpp"

#include "commands/Commands.hpp"
#include "host/script/HostValues.hpp"
#include "support/Threads.hpp"

#include <atomic>
#include <functional>

namespace bindings_test {
namespace {

namespace vc = qorv::vd::command;
using vdtest::raisedKey;

const char* const kAutoGroup = "qorv.vd.command.AutoGroup";
const char* const kComposite = "qorv.vd.command.CompositeCommand";

// The "class" entry names the command createIntoCommands is to make, so one helper serves for
// every nested creation here. A constructor call already names its class and takes a structure
// with numGroups alone. The count goes in as a script number, a double, although the property
// reads back as an unsigned integer.
Value autoGroupInit(double numGroups) {
    return Value::structure(
        {{"class", Value::text(u"qorv.vd.command.AutoGroup")}, {"numGroups", Value::number(numGroups)}});
}

class ScriptLifetime : public ScriptTest {};

TEST_F(ScriptLifetime, HostObjectsOutlivingTheirModelChangeNothingAndGiveBackWhatTheyHold) {
    Value group =
        Driver::construct(kAutoGroup, withModel({Value::structure({{"numGroups", Value::number(2)}})}));
    Value composite = Driver::construct(kComposite, withModel());
    Value nodes = Driver::get(group, "nodes");
    Value commands = Driver::get(composite, "commands");
    std::vector<Value> child = Driver::call(composite, "createIntoCommands", {autoGroupInit(4)});
    ASSERT_EQ(child.size(), 1u);
    Value meta = Driver::callStatic(kAutoGroup, "StaticMetaClass").at(0);

    // The script's only way to the model goes; its host objects stay. Whatever
    // they still answer, a change needs the model: it is refused and changes
    // nothing, and nothing is created for a model that is not there.
    m_model = rz::zero::Model();
    // With m_model emptied, the elements are reached through the bindings of the host objects.
    // These handles also hold the elements, so their state can still be read after a refused call.
    const vc::AutoGroup groupElement(rz::zero::ModelElement(boundElement(group)));
    const vc::CompositeCommand compositeElement(rz::zero::ModelElement(boundElement(composite)));
    ASSERT_TRUE(groupElement.getImpl());
    ASSERT_TRUE(compositeElement.getImpl());
    // Any raised key will do here. What matters is that the stored count stays at the 2 given to
    // the constructor.
    EXPECT_NE(raisedKey([&] { Driver::set(group, "numGroups", Value::uint64(3)); }), "");
    EXPECT_EQ(groupElement->getNumGroups(), 2u);
    EXPECT_NE(raisedKey([&] { Driver::call(composite, "createIntoCommands", {autoGroupInit(5)}); }), "");
    // The one command is the child made while the model was still held; the refused call has added
    // no second one.
    EXPECT_EQ(compositeElement->getCommands().size(), 1u);
    // The argument is a command of the dropped model, not the model itself. It is passed as a copy
    // of the Value, so child[0] keeps its own hold until child is cleared below.
    EXPECT_EQ(raisedKey([&] { Driver::construct(kAutoGroup, {Value(child[0])}); }),
              "CannotCreateWithoutModel");

    // Released in an order other than they were made: nothing is left behind
    // (the fixture counts), nothing is given back twice (the sanitizers see).
    Driver::release(composite);
    Driver::release(nodes);
    Driver::release(group);
    Driver::release(meta);
    child.clear();
    // The collection goes after both its composite and the child it lists, so it is the script's
    // last hold on either of them.
    Driver::release(commands);
}

TEST_F(ScriptLifetime, ACommandARollbackTookAwayIsRefusedAndItsHostObjectEndsCleanly) {
    Value composite = Driver::construct(kComposite, withModel());
    const vc::CompositeCommand element(rz::zero::ModelElement(boundElement(composite)));
    // Taken after the composite is made, so the size to return to includes it but not the child.
    const std::size_t before = m_model.getImpl()->size();
    std::vector<Value> child;
    {
        // This transaction is never committed, so leaving the block rolls it back. child is
        // declared outside the block so that its host object survives the rollback.
        rz::zero::Transaction t = m_model.getImpl()->beginTransaction();
        child = Driver::call(composite, "createIntoCommands", {autoGroupInit(7)});
        ASSERT_EQ(child.size(), 1u);
        ASSERT_EQ(element->getCommands().size(), 1u);
        EXPECT_EQ(Driver::get(child[0], "numGroups").toUInt64(), 7u);
    }  // rolled back
    EXPECT_EQ(element->getCommands().size(), 0u) << "the append is undone with the creation";
    EXPECT_EQ(m_model.getImpl()->size(), before);
    // The binding keeps the element's implementation in memory, so the handle is not null although
    // the element no longer counts as valid. The two conditions are checked separately for that
    // reason.
    const rz::zero::ModelElement gone(boundElement(child[0]));
    ASSERT_TRUE(gone.getImpl());
    EXPECT_FALSE(gone.getImpl()->isValid());
    EXPECT_EQ(raisedKey([&] { Driver::get(child[0], "numGroups"); }), "InvalidHandle");
    EXPECT_EQ(raisedKey([&] { Driver::set(child[0], "numGroups", Value::uint64(1)); }), "InvalidHandle");
    EXPECT_EQ(raisedKey([&] { Driver::get(child[0], "nodes"); }), "InvalidHandle");
    // Undone and redone by nothing: the composite still takes new commands.
    EXPECT_EQ(Driver::call(composite, "createIntoCommands", {}).size(), 1u);
    EXPECT_EQ(element->getCommands().size(), 1u);
}

TEST_F(ScriptLifetime, UndoTakesANestedCreationBackStepByStep) {
    Value composite = Driver::construct(kComposite, withModel());
    const vc::CompositeCommand element(rz::zero::ModelElement(boundElement(composite)));
    // Drops the record of the composite's own creation. Otherwise the undo loop below would run on
    // past the nested creation and take away the composite that the test still reads.
    m_model.getImpl()->forgetHistory();
    const std::size_t before = m_model.getImpl()->size();
    std::vector<Value> child = Driver::call(composite, "createIntoCommands", {autoGroupInit(3)});
    ASSERT_EQ(child.size(), 1u);
    // Taken while the child is still in the model, to ask about its validity once the undo steps
    // have removed it.
    const rz::zero::ModelElement made(boundElement(child[0]));
    ASSERT_EQ(element->getCommands().size(), 1u);
    // Each change the script made is recorded: undoing them all leaves the
    // composite as it was, never holding a command its model no longer has.
    while (m_model.getImpl()->undo()) {
        // Checked after each single undo step, not just at the end: if the creation were undone
        // before the append, the list would hold an invalid command for one step, and the final
        // size of 0 would not show it.
        for (const auto& c : element->getCommands().getAllValues())
            EXPECT_TRUE(c.getImpl()->isValid()) << "a command undone out of the model stays listed";
    }
    EXPECT_EQ(element->getCommands().size(), 0u);
    EXPECT_EQ(m_model.getImpl()->size(), before);
    EXPECT_FALSE(made.getImpl()->isValid());
    EXPECT_EQ(raisedKey([&] { Driver::get(child[0], "numGroups"); }), "InvalidHandle");
}

/// Watches a model: how many creations and modifications it announced, and how
/// many of them outside any transaction.
struct TransactionWatch : rz::zero::ModelListener {
    // The listener is registered for exactly the lifetime of this object. It keeps a plain
    // reference to the model, so it must end before the model does, as a test local does before
    // the fixture's m_model.
    explicit TransactionWatch(rz::zero::Model::Impl& model) : model(model) { model.addListener(this); }
    ~TransactionWatch() override { model.removeListener(this); }
    void created(rz::zero::ModelElement::Impl&) override { note(); }
    void modifying(rz::zero::ModelElement::Impl&, std::uint64_t) override { note(); }
    void destroyed(rz::zero::ModelElement::Impl&) override { note(); }
    // The transaction is looked up during the callback itself, because a transaction opened for a
    // single change may be over by the time the script call returns.
    void note() {
        ++changes;
        if (!model.inTransaction()) ++outside;
    }
    rz::zero::Model::Impl& model;
    int changes = 0;
    int outside = 0;
};

TEST_F(ScriptLifetime, EveryChangeAScriptMakesRunsInATransaction) {
    // Registered before the first construction, so the creations are counted as well as the
    // property sets.
    TransactionWatch watch(*m_model.getImpl());
    Value group =
        Driver::construct(kAutoGroup, withModel({Value::structure({{"numGroups", Value::number(2)}})}));
    Driver::set(group, "numGroups", Value::uint64(3));
    Driver::set(group, "parent", Value::text(u"0123abcd-4567-89ef-0123-456789abcdef"));
    Value prototype = Driver::construct("qorv.vd.command.CreatePrototype", withModel());
    Value block = Driver::construct("qorv.vd.command.UpdateSubsystemBlock", withModel());
    // The value read from one command's params is written to a command of another class, so this
    // set takes a host object as its input and not a literal.
    Driver::set(block, "params", Driver::get(prototype, "params"));
    Value composite = Driver::construct(kComposite, withModel());
    std::vector<Value> child = Driver::call(composite, "createIntoCommands", {autoGroupInit(4)});
    std::vector<Value> plain = Driver::call(composite, "createIntoCommands", {}, 0);
    // Four constructions, two nested creations and three property sets are made above. The lower
    // bound keeps the zero below from passing just because the listener heard nothing.
    EXPECT_GE(watch.changes, 8);
    EXPECT_EQ(watch.outside, 0);
}

TEST_F(ScriptLifetime, ACollectionObjectOutlivesTheCommandsHostObjectAndKeepsItsOwner) {
    Value group = Driver::construct(kAutoGroup, withModel());
    const vc::AutoGroup element(rz::zero::ModelElement(boundElement(group)));
    element->getNodesMutable().push_back(rz::zero::ElementImpl::generateNewUuid());
    // Undo records hold references on the element too. They are dropped before counting, so that
    // the differences below come from bindings alone.
    m_model.getImpl()->forgetHistory();
    // The count still includes the model's share and the local handle. If it read 3 with the
    // command's binding, bare would be 2; the steps below would then read 4 with the collection, 3
    // once the command's object is released and 2 at the end.
    const std::int32_t bare = element.getImpl()->refCount() - 1;  // without the binding
    Value nodes = Driver::get(group, "nodes");
    EXPECT_EQ(element.getImpl()->refCount(), bare + 2) << "the command's binding and the collection's";
    Driver::release(group);
    EXPECT_EQ(element.getImpl()->refCount(), bare + 1) << "the collection's binding keeps its owner";
    Driver::release(nodes);
    EXPECT_EQ(element.getImpl()->refCount(), bare);
}

TEST_F(ScriptLifetime, ScriptsOnThreadsEachWithAModelOfTheirOwn) {
    constexpr int kRounds = 40;
    // Mismatches are summed here on the threads and checked once after they have run; this is the
    // one object the threads write in common.
    std::atomic<int> wrong{0};
    // What the model holds on an element once its history is forgotten; a
    // command in a composite has the composite's reference too.
    const std::int32_t share = [] {
        // The history is forgotten here as it is for each thread's model, so the two counts
        // compare. The 1 taken off is the local handle e.
        rz::zero::Model scratch = rz::zero::Model::create();
        const rz::zero::ModelElement e =
            vc::test::Unknown::create(scratch, rz::zero::ElementImpl::generateNewUuid());
        scratch.getImpl()->forgetHistory();
        return e.getImpl()->refCount() - 1;
    }();
    const auto contained = [](const rz::zero::ModelElement& e) {
        return e.getImpl()->getContainer() != nullptr;
    };
    // Each call makes its own model and host values; from outside it uses just the counter, the
    // constant share and the stateless contained.
    vdtest::together([&](int) {
        rz::zero::Model model = rz::zero::Model::create();
        for (int round = 0; round < kRounds; ++round) {
            std::vector<Value> args;
            args.emplace_back(rz::zero::ki::announceModel(model));
            args.push_back(Value::structure({{"numGroups", Value::number(round)}}));
            Value group = Driver::construct(kAutoGroup, args);
            Driver::set(group, "parent", Value::text(u"0123abcd-4567-89ef-0123-456789abcdef"));
            Driver::set(group, "numGroups", Value::uint64(std::uint64_t(round) + 1));
            Value nodes = Driver::get(group, "nodes");
            // Removes the numGroups structure and leaves the model as the sole argument for the
            // constructors that follow.
            args.pop_back();
            Value composite = Driver::construct(kComposite, args);
            std::vector<Value> child = Driver::call(composite, "createIntoCommands", {autoGroupInit(round)});
            Value commands = Driver::get(composite, "commands");
            Value renamed = Driver::construct("qorv.vd.command.RenameGroup", args);
            Driver::set(renamed, "name", Value::text(u"Gr\u00fc\u00dfe"));
            Value event = Driver::construct("qorv.vd.command.CreateEvent", args);
            // Cycles through the values 0, 1 and 2. Round 0 sets the enumeration's value 0, which
            // must read back as a present scope and not as none, hence the comparison with an
            // optional below.
            Driver::set(event, "scope", xobs::script::enumeration("qorv.vd.core.EventScope", round % 3));
            Value block = Driver::construct("qorv.vd.command.UpdateModelBlock", args);
            Value params = Driver::get(block, "params");
            // Writes the command's own params back while the script still holds the value that was
            // read.
            Driver::set(block, "params", params);
            Value meta = Driver::callStatic(kAutoGroup, "StaticMetaClass").at(0);
            if (vc::CreateEvent(rz::zero::ModelElement(boundElement(event)))->getScope() !=
                boost::make_optional(static_cast<qorv::vd::core::EventScope>(round % 3)))
                wrong.fetch_add(1);
            // The group was built with round and then set to round + 1, while the nested child
            // keeps round: in round 5 the group reads 6 and the child 5.
            if (Driver::get(group, "numGroups").toUInt64() != std::uint64_t(round) + 1) wrong.fetch_add(1);
            if (Driver::get(renamed, "name").toText() != u"Gr\u00fc\u00dfe") wrong.fetch_add(1);
            if (child.size() != 1 || Driver::get(child[0], "numGroups").toUInt64() != std::uint64_t(round))
                wrong.fetch_add(1);
        }
        // Runs after the loop, when the script values of each round are gone. Remaining undo
        // records would add references and spoil the comparison with share.
        model.getImpl()->forgetHistory();
        // Every host object is gone: an element holds what its model holds (and
        // the list's handle here).
        for (const rz::zero::ModelElement& e : model.getImpl()->elements())
            if (e.getImpl()->refCount() - 1 != share + (contained(e) ? 1 : 0)) wrong.fetch_add(1);
    });
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace bindings_test

namespace bindings_test {
namespace {

namespace vc = qorv::vd::command;
using vdtest::raisedKey;

/// A host whose error hook is watched, or throws an error of its own.
class ScriptErrorHook : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // Cleared after the base setup, so errors reported while the host was being initialised do
        // not count towards a test.
        matrix::detail::clearReportedErrors();
    }
    void TearDown() override {
        // The handler is removed before the base teardown, so a throwing one cannot act while the
        // host is reset or reach the next test.
        matrix::detail::setLegacyHqErrorHandler(nullptr);
        matrix::detail::clearReportedErrors();
        ScriptTest::TearDown();
    }
    // Unrelated to any other exception type, so EXPECT_THROW on it matches just what the installed
    // handler threw.
    struct HostAbort {};
};

TEST_F(ScriptErrorHook, OnlyAnInvalidHandleGoesThroughTheHostsErrorPath) {
    Value composite = Driver::construct("qorv.vd.command.CompositeCommand", withModel());
    Value group = Driver::construct("qorv.vd.command.AutoGroup", withModel());
    struct Row {
        const char* what;
        std::function<void()> call;
        // Each row must raise its key to the caller; reported says whether the same failure must
        // also appear in the host's error list.
        const char* key;
        bool reported;
    };
    const Row rows[] = {
        {"createIntoCommands on an empty handle",
         [&] {
             Driver::call(Value(omCreateXOBSEmpty(interned("qorv.vd.command.CompositeCommand"))),
                          "createIntoCommands", {});
         },
         "InvalidHandle", true},
        {"createIntoCommands with a text that is no UUID",
         [&] { Driver::call(composite, "createIntoCommands", {Value::text(u"nope")}); }, "InvalidValue",
         false},
        {"a constructor without a model",
         [&] { Driver::construct("qorv.vd.command.AutoGroup", {Value::empty()}); },
         "CannotCreateWithoutModel", false},
        {"a UUID text that is no UUID", [&] { Driver::set(group, "parent", Value::text(u" ")); },
         "InvalidValue", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Reported errors accumulate, so each row starts from an empty list.
        matrix::detail::clearReportedErrors();
        const std::string key = raisedKey(r.call);
        EXPECT_EQ(key, r.key);
        const auto reported = matrix::detail::reportedErrors();
        if (r.reported) {
            // An assertion that ends the test, since the next line reads element 0. For the first
            // row that text is "VANTIX:class:InvalidHandle".
            ASSERT_EQ(reported.size(), 1u);
            EXPECT_EQ(reported[0], std::string("VANTIX:class:") + r.key);
        } else {
            EXPECT_TRUE(reported.empty()) << reported.size();
        }
    }
}

TEST_F(ScriptErrorHook, AHostThatThrowsFromItsErrorPathLeavesNothingBehind) {
    Value composite = Driver::construct("qorv.vd.command.CompositeCommand", withModel());
    const vc::CompositeCommand element(rz::zero::ModelElement(boundElement(composite)));
    // Installed once the composite exists, so the construction above runs with the ordinary error
    // path.
    matrix::detail::setLegacyHqErrorHandler(
        [](const foundation::core::except::IUserException&) { throw HostAbort{}; });
    {
        rz::zero::Transaction t = m_model.getImpl()->beginTransaction();
        element.getImpl()->destroy();
        // The commit makes the destruction last. Without it the block would roll back, the
        // composite would be valid again and the calls below would have no invalid handle to
        // report.
        t.commit();
    }
    EXPECT_THROW(Driver::call(composite, "createIntoCommands", {}), HostAbort);
    EXPECT_THROW(Driver::get(composite, "commands"), HostAbort);
    // Read through the element handle, which still reaches the destroyed command's data: the
    // aborted creation has appended nothing.
    EXPECT_TRUE(element->getCommands().empty());
}

}  // namespace
}  // namespace bindings_test
