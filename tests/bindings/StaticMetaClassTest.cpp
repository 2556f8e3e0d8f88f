// "StaticMetaClass": the class's meta-class as a host object, bound once.
#include "ScriptFixture.hpp"

#include "commands/AutoGroup.hpp"

namespace bindings_test {
namespace {

using qorv::vd::command::AutoGroup;

// Both lookups have to succeed, because their results are dereferenced here: the class must be
// registered under this dotted name and have the method.
xobs::XOBMethodInfo& staticMetaClass() {
    return *classNamed("qorv.vd.command.AutoGroup")->findMethod("StaticMetaClass");
}

TEST_F(ScriptTest, StaticMetaClassOverResultCounts) {
    rz::zero::meta::Class::Impl* meta = AutoGroup::metaClass().getImpl();
    const std::int32_t before = meta->refCount();
    // A real array in the second slot makes any write there show up as a changed pointer.
    hqArray* const sentinel = hqCreateString("untouched");
    // `count` is the number of results asked for, `after` the number expected on return: asking
    // for 0 still yields 1, asking for 2 leaves 2.
    struct Row {
        std::int32_t count, after;
    };
    // Keeps each round's array alive, so that the host object survives and later calls can find it
    // still bound.
    std::vector<Value> answers;
    for (const Row r : {Row{0, 1}, Row{1, 1}, Row{2, 2}}) {
        SCOPED_TRACE(r.count);
        hqArray* slots[2] = {nullptr, sentinel};
        std::int32_t count = r.count;
        staticMetaClass().invoke(nullptr, count, slots, 0, nullptr);
        EXPECT_EQ(count, r.after);
        EXPECT_EQ(slots[1], sentinel) << "only the first result is written";
        answers.emplace_back(slots[0]);
        ASSERT_EQ(answers.back().elementCount(), 1u);
        EXPECT_EQ(answers.back().object(), answers.front().object()) << "the same host object every time";
        EXPECT_EQ(answers.back().object()->getBoundObject(interned("rz.zero.meta.Class")), meta);
        EXPECT_EQ(meta->refCount(), before + 1) << "one reference, taken on the first call only";
    }
    hqDestroyArray(sentinel);
    // Dropping the last arrays ends the host object, so this has to come before the final two
    // checks.
    answers.clear();
    EXPECT_EQ(meta->refCount(), before) << "given back when the host object dies";
    EXPECT_FALSE(BindingRegistry::isBound(meta));
}

// With no place to put a result, the call still reports one but neither binds the meta-class nor
// takes a reference.
TEST_F(ScriptTest, StaticMetaClassWithoutAResultArrayWritesNothing) {
    rz::zero::meta::Class::Impl* meta = AutoGroup::metaClass().getImpl();
    const std::int32_t before = meta->refCount();
    std::int32_t count = 0;
    staticMetaClass().invoke(nullptr, count, nullptr, 0, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(meta->refCount(), before);
    EXPECT_FALSE(BindingRegistry::isBound(meta));
}

TEST_F(ScriptTest, StaticMetaClassThroughTheDriver) {
    for (const std::string& dotted : allClasses()) {
        std::vector<Value> r = Driver::callStatic(dotted, "StaticMetaClass");
        ASSERT_EQ(r.size(), 1u) << dotted;
        auto* meta = static_cast<rz::zero::meta::Class::Impl*>(r[0].object()->boundObject());
        ASSERT_NE(meta, nullptr);
        // The meta-class leads back to the very class it was asked of.
        EXPECT_EQ(meta->getScriptingClassName(), dotted);
    }
}

}  // namespace
}  // namespace bindings_test
