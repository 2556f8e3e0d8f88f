// "createIntoCommands" of the composite command's scripting class, through the
// host: its argument table, containment and UUIDs of what it creates, the
// binding of the result, and refusals that leave the model and the composite as
// they were.
#include "ScriptFixture.hpp"

#include "commands/Commands.hpp"

#include <boost/uuid/uuid_io.hpp>

#include <functional>

namespace bindings_test {
namespace {

namespace vc = qorv::vd::command;
using diagram::editor::command::Command;
using vdtest::raisedKey;

// Upper-case letters at the start of the input; the printed form in kUuid is all lower case.
const std::u16string kUuidText = u"0123ABCD-4567-89ef-0123-456789abcdef";
const char* const kUuid = "0123abcd-4567-89ef-0123-456789abcdef";

// The field "class" picks the class to create, and the remaining field is a property of that
// class.
Value autoGroupInit(double numGroups) {
    return Value::structure(
        {{"class", Value::text(u"qorv.vd.command.AutoGroup")}, {"numGroups", Value::number(numGroups)}});
}

// Holds one composite twice: as the host object that scripts call on, and as a typed handle
// through which the tests read the model side.
class CreateIntoCommands : public ScriptTest {
protected:
    // The base fixture goes first, since the composite is constructed in its model. The assertion
    // stops a test here if the element is not a CompositeCommand.
    void SetUp() override {
        ScriptTest::SetUp();
        composite = Driver::construct("qorv.vd.command.CompositeCommand", withModel());
        element = vc::CompositeCommand(rz::zero::ModelElement(boundElement(composite)));
        ASSERT_TRUE(element);
    }
    // The reverse of the setup: the handle and the host object give up their references before the
    // base fixture is torn down.
    void TearDown() override {
        element = vc::CompositeCommand();
        Driver::release(composite);
        ScriptTest::TearDown();
    }
    // The composite goes along as the object of the call. The number of results matters: with 0
    // the command is still created, but no host object is made for it.
    std::vector<Value> call(std::vector<Value> args, int results = 1) {
        return Driver::call(composite, "createIntoCommands", std::move(args), results);
    }
    /// The command a call created: the last of the composite's commands.
    Command last() const {
        // The list is asked afresh at each call, so the answer follows the latest change; an empty
        // list gives an empty Command.
        const auto& commands = element->getCommands();
        return commands.size() ? Command(commands.getAllValues().back()) : Command();
    }

    Value composite;
    vc::CompositeCommand element;
};

// Without a class in the initial values the new command is a plain base Command, and with one it
// is of that class. Each result is checked for its place at the end, its container and its
// binding.
TEST_F(CreateIntoCommands, TheArgumentTableGivesClassValuesAndUuid) {
    struct Row {
        const char* what;
        std::function<std::vector<Value>()> args;
        // A pointer to the accessor, not the meta-class itself, so the table fetches nothing until
        // a row is checked.
        const rz::zero::meta::Class& (*cls)();
        std::uint64_t numGroups;
        const char* uuid;  // null: a fresh one
    };
    const Row rows[] = {
        {"none", [] { return std::vector<Value>{}; }, &Command::metaClass, 0, nullptr},
        {"initial values", [] { return std::vector<Value>{autoGroupInit(3)}; }, &vc::AutoGroup::metaClass, 3,
         nullptr},
        {"initial values without a class",
         [] {
             return std::vector<Value>{Value::structure({{"description", Value::text(u"d")}})};
         },
         &Command::metaClass, 0, nullptr},
        {"uuid", [] { return std::vector<Value>{Value::text(kUuidText)}; }, &Command::metaClass, 0, kUuid},
        {"initial values, uuid",
         [] {
             return std::vector<Value>{autoGroupInit(4), Value::text(kUuidText)};
         },
         &vc::AutoGroup::metaClass, 4, kUuid},
        {"a fourth argument is not read",
         [] {
             return std::vector<Value>{autoGroupInit(5), Value::text(kUuidText), Value::number(1)};
         },
         &vc::AutoGroup::metaClass, 5, kUuid},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // All rows share one composite and the first three leave their command in it, so the size
        // is read per row: 0, 1, 2 and 3 for the first four.
        const std::size_t before = element->getCommands().size();
        std::vector<Value> results = call(r.args());
        ASSERT_EQ(results.size(), 1u);
        ASSERT_EQ(element->getCommands().size(), before + 1) << "appended at the end";
        const Command made = last();
        EXPECT_EQ(made.getImpl()->getMetaClass().getImpl(), r.cls().getImpl());
        EXPECT_EQ(made.getImpl()->getContainer(), element.getImpl());
        EXPECT_EQ(boundElement(results[0]), made.getImpl()) << "the result is the new command's host object";
        // A zero means that there is no count to check. In those rows the command is a plain
        // Command, for which the AutoGroup handle would not fit.
        if (r.numGroups) {
            EXPECT_EQ(vc::AutoGroup(made)->getNumGroups(), r.numGroups);
        }
        if (r.uuid) {
            EXPECT_EQ(boost::uuids::to_string(made.getImpl()->getUuid()), r.uuid);
            // The next row reuses the text: the command leaves the model first.
            rz::zero::Transaction t = m_model.getImpl()->beginTransaction();
            // Destroying is an edit and needs the commit; without it the command would return at
            // the end of the block and its UUID would still be taken when the next row asks for
            // it.
            made.getImpl()->destroy();
            t.commit();
        } else {
            EXPECT_FALSE(made.getImpl()->getUuid().is_nil());
        }
    }
}

// Two identical calls must not give the same UUID, and the list keeps the order in which they were
// made.
TEST_F(CreateIntoCommands, FreshUuidsAreDistinctAndInCallOrder) {
    call({autoGroupInit(1)});
    const Command first = last();
    call({autoGroupInit(1)});
    const Command second = last();
    EXPECT_NE(first.getImpl()->getUuid(), second.getImpl()->getUuid());
    const auto all = element->getCommands().getAllValues();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].getImpl(), first.getImpl());
    EXPECT_EQ(all[1].getImpl(), second.getImpl());
}

// Compares a call that asks for its result with one that does not. Both append a command, but the
// second adds nothing to the registry.
TEST_F(CreateIntoCommands, TheResultHoldsOneReferenceAndWithoutResultsNothingIsBound) {
    std::vector<Value> results = call({});
    const Command made = last();
    // The history is dropped before the count is read, so that references from the undo records do
    // not blur the comparison.
    m_model.getImpl()->forgetHistory();
    const auto bound = made.getImpl()->refCount();
    Driver::release(results[0]);
    EXPECT_EQ(made.getImpl()->refCount(), bound - 1) << "one reference for the binding, given back";

    const std::size_t bindings = BindingRegistry::size();
    call({}, 0);
    EXPECT_EQ(element->getCommands().size(), 2u) << "created and appended";
    EXPECT_EQ(BindingRegistry::size(), bindings) << "but not bound";
}

// Unlike the constructor's structure argument, an array of several elements is accepted here, and
// element 0 decides alone.
TEST_F(CreateIntoCommands, AStructureArrayOfSeveralElementsGivesElementZero) {
    Value init(hqCreateStructMatrix(1, 2, {"class", "numGroups"}));
    // Element 1 names a different class and has no count, so reading the wrong element could not
    // give an AutoGroup with 7 groups.
    init.get()->setField(0, "class", hqCreateString("qorv.vd.command.AutoGroup"));
    // release() hands the raw array to the field, so the temporary Value does not free it as well.
    init.get()->setField(0, "numGroups", Value::number(7).release());
    init.get()->setField(1, "class", hqCreateString("qorv.vd.command.BindEvent"));
    call({std::move(init)});
    EXPECT_EQ(vc::AutoGroup(last())->getNumGroups(), 7u);
}

// The object supplies both what the "class" field would name and the property values, here 6
// groups. The new command is a separate element, and the existing one stays as it is.
TEST_F(CreateIntoCommands, AnObjectAsInitialValuesGivesItsClassAndValues) {
    Value existing = Driver::construct("qorv.vd.command.AutoGroup",
                                       withModel({Value::structure({{"numGroups", Value::number(6)}})}));
    call({existing});
    const Command made = last();
    ASSERT_EQ(made.getImpl()->getMetaClass().getImpl(), vc::AutoGroup::metaClass().getImpl());
    EXPECT_EQ(vc::AutoGroup(made)->getNumGroups(), 6u);
    EXPECT_NE(made.getImpl(), boundElement(existing)) << "a new command, not the object's";
}

// Runs faulty argument lists against an empty composite and expects neither a new element in the
// model nor an entry in the list after each one.
TEST_F(CreateIntoCommands, RefusedCallsCreateNothing) {
    struct Row {
        const char* what;
        std::function<std::vector<Value>()> args;
        const char* key;
    };
    // The order is fixed here, unlike in the constructor: a UUID followed by initial values is
    // refused, although each of them is valid alone.
    const Row rows[] = {
        {"uuid text that is no uuid", [] { return std::vector<Value>{Value::text(u"{0123}")}; },
         "InvalidValue"},
        {"uuid, then initial values",
         [] {
             return std::vector<Value>{Value::text(kUuidText), autoGroupInit(1)};
         },
         "InvalidValue"},
        {"initial values, then no uuid",
         [] {
             return std::vector<Value>{autoGroupInit(1), Value::text(u"x")};
         },
         "InvalidValue"},
        {"a class that is not a command",
         [] {
             return std::vector<Value>{Value::structure({{"class", Value::text(u"rz.zero.Model")}})};
         },
         "InvalidValue"},
        {"a class nobody registered",
         [] {
             return std::vector<Value>{Value::structure({{"class", Value::text(u"no.such.Class")}})};
         },
         "InvalidValue"},
        {"a field no property has",
         [] {
             return std::vector<Value>{Value::structure({{"bogus", Value::number(1)}})};
         },
         "InvalidValue"},
        {"an empty structure array", [] { return std::vector<Value>{Value(hqCreateStructMatrix(0, 0, {}))}; },
         "InvalidValue"},
    };
    // Starts from an empty history, so the reference count read below holds no share of the
    // setup's records.
    m_model.getImpl()->forgetHistory();
    const std::size_t size = m_model.getImpl()->size();
    const auto refs = element.getImpl()->refCount();
    for (const Row& r : rows) {
        EXPECT_EQ(raisedKey([&] { call(r.args()); }), r.key) << r.what;
        EXPECT_EQ(m_model.getImpl()->size(), size) << r.what;
        EXPECT_EQ(element->getCommands().size(), 0u) << r.what;
    }
    // Whatever the refused calls recorded is dropped as well before the count is compared; what is
    // left over would be a reference that a refusal failed to give back.
    m_model.getImpl()->forgetHistory();
    EXPECT_EQ(element.getImpl()->refCount(), refs);
}

// The driver puts the composite in front of the arguments, so a missing or wrong one can be passed
// only by invoking the method object directly. The cases are no argument, an empty one, an object
// of another class, and a composite whose element was destroyed.
TEST_F(CreateIntoCommands, RefusesAMissingOrInvalidComposite) {
    xobs::XOBMethodInfo* method =
        classNamed("qorv.vd.command.CompositeCommand")->findMethod("createIntoCommands");
    // One result is asked for in the direct calls. The result pointer starts as null and must
    // still be null at the end, so a refusal writes nothing to it.
    std::int32_t count = 1;
    hqArray* result = nullptr;
    // No arguments: argument 1 is never read.
    EXPECT_EQ(raisedKey([&] { method->invoke(nullptr, count, &result, 0, nullptr); }), "InvalidHandle");
    Value empty = Value::empty();
    // The array holds raw pointers, so the Value that owns the argument has to outlive the call.
    hqArray* emptyArgs[] = {empty.get()};
    EXPECT_EQ(raisedKey([&] { method->invoke(nullptr, count, &result, 1, emptyArgs); }), "InvalidHandle");
    Value other = Driver::construct("qorv.vd.command.AutoGroup", withModel());
    hqArray* otherArgs[] = {other.get()};
    EXPECT_EQ(raisedKey([&] { method->invoke(nullptr, count, &result, 1, otherArgs); }), "InvalidHandle");
    {
        // The host object outlives its element: after the commit the script still holds the
        // composite, but a call on it must be refused.
        rz::zero::Transaction t = m_model.getImpl()->beginTransaction();
        element.getImpl()->destroy();
        t.commit();
    }
    const std::size_t size = m_model.getImpl()->size();
    EXPECT_EQ(raisedKey([&] { call({}); }), "InvalidHandle");
    EXPECT_EQ(m_model.getImpl()->size(), size);
    EXPECT_EQ(result, nullptr);
}

// A proxy stands for an element of another model, so nothing can be added to it. The initial
// values are valid, which leaves the proxy as the reason for the refusal.
TEST_F(CreateIntoCommands, AProxyCompositeIsRefusedBeforeAnythingIsMade) {
    vc::CompositeCommand::Builder b(m_model);
    vc::CompositeCommand proxy(b.createProxy(
        rz::zero::ProxyId(rz::zero::ElementId{u"elsewhere", u"0f0e0d0c-0b0a-4909-8807-060504030201"})));
    bool isNew = false;
    // A proxy is not made through the scripting constructor, so the test binds it by hand, under
    // the composite's interned class name.
    Value object(BindingRegistry::announce(
        static_cast<const rz::zero::ModelElement::Impl*>(proxy.getImpl()),
        rz::zero::ki::internedScriptingClassName(vc::CompositeCommand::metaClass()), isNew));
    // The binding owns one reference and gives it back when the host object ends. It is added here
    // by hand, so that this release does not take a reference held by someone else.
    proxy.getImpl()->addRef();
    // Read after the proxy was made, so the comparison covers just the refused call.
    const std::size_t size = m_model.getImpl()->size();
    EXPECT_EQ(raisedKey([&] { Driver::call(object, "createIntoCommands", {autoGroupInit(2)}); }),
              "CannotModifyProxy");
    EXPECT_EQ(m_model.getImpl()->size(), size);
}

}  // namespace
}  // namespace bindings_test
