// The framework's global primitive type handles as the cache of the type
// tests: a handle that tests false (emptied by a host, or its type destroyed)
// is filled again by its next use, holds one reference per fill and gives the
// type it held back.
#include "support/StandardTypes.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace rz::zero;
using vdtest::StandardHandle;

class StandardTypes : public ::testing::TestWithParam<StandardHandle> {
protected:
    meta::MetaRegistry* registry = meta::MetaRegistry::getInstance();
    meta::PrimitiveType& handle = *GetParam().handle;
    const char16_t* name = GetParam().name;
    // A primitive type that none of the four handles caches.
    const meta::PrimitiveType other = registry->getPrimitiveType(u"Integer32");
};

TEST_P(StandardTypes, AnEmptiedHandleIsFilledAgainByItsNextUseWithOneReference) {
    const meta::PrimitiveType type = registry->getPrimitiveType(name);
    ASSERT_TRUE(type);
    ASSERT_TRUE(other);
    handle = meta::PrimitiveType();
    const std::int32_t base = type->refCount();
    // Asking whether the handle holds the type fills nothing.
    EXPECT_FALSE(meta::internal::holdsStandardType(handle, type.getImpl()));
    EXPECT_EQ(handle.getImpl(), nullptr);
    // Every kind of use fills an empty handle, a type test that fails too.
    const std::pair<const char*, std::function<void()>> firstUses[] = {
        {"a matching type test",
         [&] { EXPECT_TRUE(meta::internal::isStandardType(handle, name, type.getImpl())); }},
        {"a failing type test",
         [&] { EXPECT_FALSE(meta::internal::isStandardType(handle, name, other.getImpl())); }},
        {"a type test of no type",
         [&] { EXPECT_FALSE(meta::internal::isStandardType(handle, name, nullptr)); }},
        {"a read of the type",
         [&] { EXPECT_EQ(meta::internal::standardType(handle, name), meta::Type(type)); }},
    };
    for (const auto& [label, use] : firstUses) {
        SCOPED_TRACE(label);
        use();
        EXPECT_EQ(handle.getImpl(), type.getImpl());
        EXPECT_EQ(type->refCount(), base + 1);
        EXPECT_TRUE(meta::internal::holdsStandardType(handle, type.getImpl()));
        EXPECT_FALSE(meta::internal::holdsStandardType(handle, other.getImpl()));
        // Later uses keep the handle as it is and take no reference of their own.
        for (const auto& [laterLabel, later] : firstUses) later();
        EXPECT_EQ(handle.getImpl(), type.getImpl());
        EXPECT_EQ(type->refCount(), base + 1);
        // A type read through the handle is the caller's own reference.
        {
            const meta::Type read = meta::internal::standardType(handle, name);
            EXPECT_EQ(type->refCount(), base + 2);
        }
        EXPECT_EQ(type->refCount(), base + 1);
        handle = meta::PrimitiveType();  // the host empties it
        EXPECT_EQ(type->refCount(), base);
    }
}

TEST_P(StandardTypes, AHandleWhoseTypeWasReplacedTakesTheNewTypeAndGivesTheOldOneBack) {
    handle = meta::PrimitiveType();
    const meta::PrimitiveType old = registry->getPrimitiveType(name);
    ASSERT_TRUE(meta::internal::isStandardType(handle, name, old.getImpl()));
    const meta::PrimitiveType fresh = vdtest::destroyPrimitiveType(name, true);
    const std::int32_t oldCount = old->refCount();
    const std::int32_t freshCount = fresh->refCount();
    EXPECT_FALSE(handle);
    // A value of the destroyed type is of the standard type no more.
    EXPECT_FALSE(meta::internal::isStandardType(handle, name, old.getImpl()));
    EXPECT_EQ(handle.getImpl(), fresh.getImpl());
    EXPECT_EQ(old->refCount(), oldCount - 1);
    EXPECT_EQ(fresh->refCount(), freshCount + 1);
    EXPECT_TRUE(meta::internal::isStandardType(handle, name, fresh.getImpl()));
    EXPECT_EQ(meta::internal::standardType(handle, name), meta::Type(fresh));
    EXPECT_EQ(fresh->refCount(), freshCount + 1);
}

TEST_P(StandardTypes, WhileTheRegistryHasNoSuchTypeTheHandleStaysEmptyAndIsLookedUpAgain) {
    handle = meta::PrimitiveType();
    const meta::PrimitiveType old = registry->getPrimitiveType(name);
    ASSERT_TRUE(meta::internal::isStandardType(handle, name, old.getImpl()));
    // Destroyed with no replacement: the handle gives its type back and stays empty.
    vdtest::destroyPrimitiveType(name, false);
    const std::int32_t oldCount = old->refCount();
    EXPECT_FALSE(meta::internal::isStandardType(handle, name, old.getImpl()));
    EXPECT_EQ(handle.getImpl(), nullptr);
    EXPECT_EQ(old->refCount(), oldCount - 1);
    EXPECT_EQ(meta::internal::standardType(handle, name).getImpl(), nullptr);
    EXPECT_FALSE(meta::internal::isStandardType(handle, name, nullptr));
    EXPECT_EQ(old->refCount(), oldCount - 1);
    // A type of the name registered later is found by the next use.
    meta::PrimitiveType later;
    {
        meta::RegistryBuildScope scope(registry);
        Transaction t = registry->getModel()->beginTransaction(true);
        later = meta::PrimitiveType(
            new meta::PrimitiveType::Impl(registry->getModel(), ElementImpl::generateNewUuid(), name));
        later->notifyCreated();
        registry->indexType(later);
        t.commit();
    }
    EXPECT_TRUE(meta::internal::isStandardType(handle, name, later.getImpl()));
    EXPECT_EQ(handle.getImpl(), later.getImpl());
}

INSTANTIATE_TEST_SUITE_P(EachHandle, StandardTypes, ::testing::ValuesIn(vdtest::kStandardHandles),
                         vdtest::standardHandleName);

}  // namespace
