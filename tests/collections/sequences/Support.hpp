// What the sequence tests share: a fixture with a model of test elements, a
// listener that records the change notifications, and helpers to read a
// sequence's entries and the failure a call raises.
#pragma once

#include "support/ChangeLog.hpp"
#include "support/Raised.hpp"

#include "TestPackage.hpp"

#include "foundation/core/except/Exception.hpp"
#include "rz/Model.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace seqtest {

using vdtest::ChangeLog;

using vdtest::Raised;
using vdtest::raisedBy;

/// The implementations a sequence's vector holds, in order, without resolving
/// anything.
template <class X>
std::vector<const ModelElement::Impl*> entries(const ElementSequence<X>& s) {
    std::vector<const ModelElement::Impl*> out;
    for (const X& e : s.m_values) out.push_back(e.getImpl());
    return out;
}

/// Whether a sequence's vector is exactly its entries, as a caller that reads
/// it directly takes it: as many handles as `size()`, none of them empty, in
/// the order its iterators give.
template <class X>
::testing::AssertionResult laidOut(ElementSequence<X>& s) {
    const std::vector<X>& values = s.m_values;
    if (values.size() != s.size())
        return ::testing::AssertionFailure()
               << "the vector has " << values.size() << " handles for " << s.size() << " entries";
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!values[i].getImpl()) return ::testing::AssertionFailure() << "handle " << i << " is empty";
    std::vector<const ModelElement::Impl*> iterated;
    for (auto it = s.begin(); it != s.end(); ++it) iterated.push_back(it->getImpl());
    if (iterated != entries(s))
        return ::testing::AssertionFailure() << "the vector's order is not the iteration order";
    return ::testing::AssertionSuccess();
}

template <class... E>
std::vector<const ModelElement::Impl*> are(const E&... e) {
    return {static_cast<const ModelElement&>(e).getImpl()...};
}

inline std::int32_t refs(const ModelElement& e) { return e.getImpl()->refCount(); }

/// A model with the test package ready. The log records from the moment a test
/// calls `watch()`; teardown breaks the cycles of the test elements.
class SequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestPackage::get();
        model = Model::create();
        endCalls().clear();
    }
    void TearDown() override {
        if (m_watching) model.getImpl()->removeListener(&log);
        detachAll();
    }

    /// Starts recording (after the elements of a test are made).
    void watch() {
        if (!m_watching) model.getImpl()->addListener(&log);
        m_watching = true;
        log.clear();
        endCalls().clear();
    }

    /// Drops the model's records of committed changes, which hold references to
    /// the elements they touched, so that reference counts show only live holders.
    void settle() { model.getImpl()->forgetHistory(); }

    Node node() { return Node::create(model); }
    Owner owner() { return Owner::create(model); }
    const TestPackage& pk() const { return TestPackage::get(); }

    Model model;
    ChangeLog log;

private:
    bool m_watching = false;
};

}  // namespace seqtest
