// The scripting constructor "model opt_init opt_uuid" of every class: the rows of
// its argument table, the binding of the new element with one reference, and
// refused calls that leave everything as it was.
#include "ScriptFixture.hpp"

#include "commands/AutoGroup.hpp"
#include "commands/BindEvent.hpp"

#include <boost/uuid/uuid_io.hpp>

#include <functional>

namespace bindings_test {
namespace {

using qorv::vd::command::AutoGroup;

const char* const kAutoGroup = "qorv.vd.command.AutoGroup";
// The input mixes upper and lower case on purpose: parsing must accept both, and to_string prints
// the lower-case form that kUuid holds.
const std::u16string kUuidText = u"0123abcd-4567-89ef-0123-456789ABCDEF";
const char* const kUuid = "0123abcd-4567-89ef-0123-456789abcdef";

// Host numbers are doubles, so the count is converted; the small counts used here are exact.
Value init(std::uint64_t numGroups) {
    return Value::structure({{"numGroups", Value::number(double(numGroups))}});
}

class ConstructorTest : public ScriptTest {
protected:
    /// The new element of a constructed object, checked to be an AutoGroup bound
    /// to it with one reference besides the model's.
    AutoGroup created(const Value& object) {
        // The checks in this helper are EXPECT, because ASSERT cannot be used in a function that
        // returns a value. A missing element gives an empty AutoGroup, which callers can test
        // before they use it.
        rz::zero::ModelElement::Impl* e = boundElement(object);
        EXPECT_NE(e, nullptr);
        if (!e) return {};
        EXPECT_EQ(e->getMetaClass().getImpl(), AutoGroup::metaClass().getImpl());
        // The count is read before the handle below is made, since that handle takes a reference
        // too and would make the sum one too high.
        EXPECT_EQ(e->refCount(), modelShare() + 1) << "the model's references and the binding's";
        return AutoGroup(rz::zero::ModelElement(e));
    }

    static std::string uuidOf(const AutoGroup& g) { return boost::uuids::to_string(g.getImpl()->getUuid()); }
};

// Shows that the arguments after the model are told apart by kind and not by position: structure
// then text and text then structure both work. Without a structure numGroups stays 0, and without
// a text the UUID is a fresh one.
TEST_F(ConstructorTest, TheArgumentTableGivesBuilderAndUuid) {
    struct Row {
        const char* what;
        std::function<std::vector<Value>()> rest;
        std::uint64_t numGroups;
        const char* uuid;  // null: a fresh UUID
    };
    const Row rows[] = {
        {"model", [] { return std::vector<Value>{}; }, 0, nullptr},
        {"model, init", [] { return std::vector<Value>{init(3)}; }, 3, nullptr},
        {"model, uuid", [] { return std::vector<Value>{Value::text(kUuidText)}; }, 0, kUuid},
        {"model, init, uuid",
         [] {
             return std::vector<Value>{init(4), Value::text(kUuidText)};
         },
         4, kUuid},
        {"model, uuid, init",
         [] {
             return std::vector<Value>{Value::text(kUuidText), init(5)};
         },
         5, kUuid},
        {"a fourth argument is not read",
         [] {
             return std::vector<Value>{init(6), Value::text(kUuidText), Value::number(1)};
         },
         6, kUuid},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row gets a new model, because several rows use the same UUID and the last check
        // expects exactly one element. The fixture's member is replaced as well, so that its
        // helpers work with this model.
        rz::zero::Model model = rz::zero::Model::create();
        m_model = model;
        Value object = Driver::construct(kAutoGroup, withModel(r.rest()));
        const AutoGroup g = created(object);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->getNumGroups(), r.numGroups);
        if (r.uuid)
            EXPECT_EQ(uuidOf(g), r.uuid);
        else
            EXPECT_FALSE(g.getImpl()->getUuid().is_nil()) << "a script-made command gets a fresh UUID";
        EXPECT_EQ(model.getImpl()->size(), 1u);
    }
}

TEST_F(ConstructorTest, TwoScriptMadeCommandsNeverShareAnIdentity) {
    Value a = Driver::construct(kAutoGroup, withModel());
    Value b = Driver::construct(kAutoGroup, withModel({init(1)}));
    EXPECT_NE(boundElement(a)->getUuid(), boundElement(b)->getUuid());
}

// Each row must raise its key and leave six things alone: the elements in the model, the bindings,
// the references of the model and of the other element, and the live host objects. A reference or
// binding kept on an error path shows up in one of them.
TEST_F(ConstructorTest, RefusedCallsLeaveEverythingAsItWas) {
    // A command of another class serves two rows: as something that is not a model, and as initial
    // values that do not fit AutoGroup.
    Value other = Driver::construct("qorv.vd.command.BindEvent", withModel());
    const rz::zero::ModelElement otherElement(boundElement(other));
    struct Row {
        const char* what;
        std::function<std::vector<Value>()> args;
        const char* key;
    };
    const Value model = modelObject();
    // Puts the valid model in front of a row's arguments, so that the refusal comes from what
    // follows it.
    const auto with = [&](std::vector<Value> rest) {
        std::vector<Value> a{model};
        for (Value& v : rest) a.push_back(std::move(v));
        return a;
    };
    // A one-by-two structure array: the constructor refuses it instead of taking its first
    // element.
    Value twoStructs(hqCreateStructMatrix(1, 2, {"numGroups"}));
    const Row rows[] = {
        {"no arguments", [] { return std::vector<Value>{}; }, "CannotCreateWithoutModel"},
        {"an empty model argument",
         [] {
             return std::vector<Value>{Value::empty(), init(1)};
         },
         "CannotCreateWithoutModel"},
        {"a model argument that is no model", [] { return std::vector<Value>{Value::number(1)}; },
         "CannotCreateWithoutModel"},
        {"a command as the model",
         [&] {
             return std::vector<Value>{other, Value::text(u"bad")};
         },
         "CannotCreateWithoutModel"},
        {"a text that is no UUID", [&] { return with({Value::text(u"not a uuid")}); }, "InvalidValue"},
        {"a UUID in braces", [&] { return with({Value::text(u"{" + kUuidText + u"}")}); }, "InvalidValue"},
        {"a number", [&] { return with({Value::number(3)}); }, "InvalidValue"},
        {"two UUIDs",
         [&] {
             return with({Value::text(kUuidText), Value::text(kUuidText)});
         },
         "InvalidValue"},
        {"two structures",
         [&] {
             return with({init(1), init(2)});
         },
         "InvalidValue"},
        {"init then no UUID",
         [&] {
             return with({init(1), Value::text(u"")});
         },
         "InvalidValue"},
        {"a structure of two elements", [&] { return with({twoStructs}); }, "InvalidValue"},
        {"an empty structure array", [&] { return with({Value(hqCreateStructMatrix(0, 0, {}))}); },
         "InvalidValue"},
        {"an unknown field",
         [&] {
             return with({Value::structure({{"noSuchProperty", Value::number(1)}})});
         },
         "InvalidValue"},
        {"a field of the wrong type",
         [&] {
             return with({Value::structure({{"numGroups", Value::text(u"x")}})});
         },
         "InvalidValue"},
        {"initial values of another class", [&] { return with({other}); }, "InvalidValue"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The counts are read anew for each row, so a leak in one row does not make the later rows
        // fail too.
        const std::size_t elements = m_model.getImpl()->size(), bindings = BindingRegistry::size();
        const std::int32_t modelRefs = m_model.getImpl()->refCount(),
                           otherRefs = otherElement.getImpl()->refCount();
        // Counted before the row's arguments are built; host objects made for a refused call must
        // be gone when it is compared again.
        const long objects = xobs::XOBInterface::liveObjects();
        std::vector<Value> args = r.args();
        // The arguments are moved into the call, so this vector does not keep their values for the
        // comparisons below.
        EXPECT_EQ(vdtest::raisedKey([&] { Driver::construct(kAutoGroup, std::move(args)); }), r.key);
        EXPECT_EQ(m_model.getImpl()->size(), elements);
        EXPECT_EQ(BindingRegistry::size(), bindings);
        EXPECT_EQ(m_model.getImpl()->refCount(), modelRefs);
        EXPECT_EQ(otherElement.getImpl()->refCount(), otherRefs);
        EXPECT_EQ(xobs::XOBInterface::liveObjects(), objects);
    }
}

// Runs the shortest call for all classes and checks that the element's meta-class and the host
// object agree on the dotted name.
TEST_F(ConstructorTest, EveryClassIsConstructedWithAModelOnly) {
    for (const std::string& dotted : allClasses()) {
        SCOPED_TRACE(dotted);
        Value object = Driver::construct(dotted, withModel());
        rz::zero::ModelElement::Impl* e = boundElement(object);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getMetaClass().getImpl()->getScriptingClassName(), dotted);
        EXPECT_EQ(object.object()->getClassName().str(), dotted);
        // With this handle the count is one above the usual share: modelShare() + 2 while bound,
        // modelShare() + 1 once the host object is released.
        const rz::zero::ModelElement keep(e);
        EXPECT_EQ(e->refCount(), modelShare() + 2) << "the model's, the binding's and ours";
        Driver::release(object);
        EXPECT_EQ(e->refCount(), modelShare() + 1) << "the binding's reference is given back";
    }
    // Releasing the host object does not remove the command from the model, so at the end there is
    // one element per class.
    EXPECT_EQ(m_model.getImpl()->size(), allClasses().size());
}

// These three properties are not AutoGroup's own count but the base command's. Texts are turned
// into the property's type: the parent becomes a UUID, and a single text for nodes becomes a list
// of one.
TEST_F(ConstructorTest, InitialValuesMaySetBaseCommandProperties) {
    Value object = Driver::construct(
        kAutoGroup, withModel({Value::structure({{"description", Value::text(u"grouped by script")},
                                                 {"parent", Value::text(kUuidText)},
                                                 {"nodes", Value::text(kUuidText)}})}));
    const AutoGroup g = created(object);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->getDescription(), u"grouped by script");
    ASSERT_TRUE(g->getParent().has_value());
    EXPECT_EQ(boost::uuids::to_string(*g->getParent()), kUuid);
    EXPECT_EQ(g->getNodes().size(), 1u);
}

// An object of the same class can stand in for the structure: its count of 7 is taken over into a
// new element. The two objects must not end up bound to one element.
TEST_F(ConstructorTest, AnObjectOfTheClassGivesItsValues) {
    Value first = Driver::construct(kAutoGroup, withModel({init(7)}));
    Value second = Driver::construct(kAutoGroup, withModel({first}));
    // created() also checks the reference count, so the first object must not hold on to the
    // second one's element.
    EXPECT_EQ(created(second)->getNumGroups(), 7u);
    EXPECT_NE(boundElement(first), boundElement(second));
}

}  // namespace
}  // namespace bindings_test
