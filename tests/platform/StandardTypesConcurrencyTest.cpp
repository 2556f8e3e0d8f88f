// The framework's global primitive type handles used from several threads at
// once: first fills, fills after a host emptied the handles, and refills of a
// type that the registry replaced while other threads read the handle, each
// leaving the handle with exactly one reference and giving the old type back
// once, never while another thread still reads it.
#include "support/StandardTypes.hpp"
#include "support/Threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

using namespace rz::zero;
using vdtest::kStandardHandles;
using vdtest::together;

/// Every thread tests a value of each standard type, reads each type, and
/// tests a type that is none of them; answers how many answers were wrong.
int useEveryHandle(const std::vector<meta::PrimitiveType>& types, const meta::PrimitiveType& other) {
    int wrong = 0;
    for (int round = 0; round < 100; ++round) {
        for (std::size_t i = 0; i < types.size(); ++i) {
            const vdtest::StandardHandle& h = kStandardHandles[i];
            wrong += !meta::internal::isStandardType(*h.handle, h.name, types[i].getImpl());
            wrong += meta::internal::isStandardType(*h.handle, h.name, other.getImpl());
            wrong += meta::internal::standardType(*h.handle, h.name).getImpl() != types[i].getImpl();
        }
    }
    return wrong;
}

TEST(StandardTypeThreads, FirstUsesFromSeveralThreadsFillEachHandleWithOneReference) {
    meta::MetaRegistry* registry = meta::MetaRegistry::getInstance();
    const meta::PrimitiveType other = registry->getPrimitiveType(u"Integer32");
    std::vector<meta::PrimitiveType> types;
    std::vector<std::int32_t> base;
    for (const vdtest::StandardHandle& h : kStandardHandles) {
        ASSERT_FALSE(h.handle->getImpl()) << h.label << " is filled before its first use";
        types.push_back(registry->getPrimitiveType(h.name));
        base.push_back(types.back()->refCount());
    }
    // The first uses of the process, then twice more after a host emptied the handles.
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        std::atomic<int> wrong{0};
        together([&](int) { wrong.fetch_add(useEveryHandle(types, other)); });
        EXPECT_EQ(wrong.load(), 0);
        for (std::size_t i = 0; i < types.size(); ++i) {
            EXPECT_EQ(kStandardHandles[i].handle->getImpl(), types[i].getImpl()) << kStandardHandles[i].label;
            EXPECT_EQ(types[i]->refCount(), base[i] + 1) << kStandardHandles[i].label;
            *kStandardHandles[i].handle = meta::PrimitiveType();
            EXPECT_EQ(types[i]->refCount(), base[i]) << kStandardHandles[i].label;
        }
    }
}

TEST(StandardTypeThreads, ATypeReplacedWhileThreadsReadItsHandleIsGivenBackOnceUnderNoReader) {
    const vdtest::StandardHandle& h = kStandardHandles[2];
    meta::MetaRegistry* registry = meta::MetaRegistry::getInstance();
    ASSERT_TRUE(
        meta::internal::isStandardType(*h.handle, h.name, registry->getPrimitiveType(h.name).getImpl()));
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // The handle's reference is now the destroyed type's last one, so the
        // refill frees it while the other threads may be reading the handle.
        const meta::PrimitiveType fresh = vdtest::destroyPrimitiveType(h.name, true);
        ASSERT_FALSE(*h.handle);
        ASSERT_EQ(h.handle->getImpl()->refCount(), 1);
        const std::int32_t freshCount = fresh->refCount();
        std::atomic<int> wrong{0};
        together([&](int i) {
            for (int k = 0; k < 50; ++k) {
                if (i % 2 == 0)
                    wrong += !meta::internal::isStandardType(*h.handle, h.name, fresh.getImpl());
                else
                    wrong += meta::internal::standardType(*h.handle, h.name).getImpl() != fresh.getImpl();
            }
        });
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(h.handle->getImpl(), fresh.getImpl());
        EXPECT_EQ(fresh->refCount(), freshCount + 1);
    }
}

}  // namespace
