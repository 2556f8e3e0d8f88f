// What the sequence tests share: a fixture with a model of test elements, a
// listener that records the change notifications, and helpers to read a
// sequence's entries and the failure a call raises.
#pragma once

#include "support/Raised.hpp"

#include "TestPackage.hpp"

#include "foundation/core/except/Exception.hpp"
#include "rz/Model.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace seqtest {

/// Records what a model tells its listeners.
struct ChangeLog : rz::zero::ModelListener {
    struct Modification {
        const ModelElement::Impl* element;
        std::uint64_t index;
        std::size_t depth;  // transactions open when it was announced
    };
    std::vector<Modification> modifications;
    int commits = 0;
    int rollbacks = 0;

    void modifying(ModelElement::Impl& e, std::uint64_t index) override {
        modifications.push_back({&e, index, e.getModelImpl()->transactionDepth()});
    }
    void committed() override { ++commits; }
    void rolledBack() override { ++rollbacks; }
    void clear() {
        modifications.clear();
        commits = rollbacks = 0;
    }
    /// The announcements of `e` for `p`, each with the depth of transactions open.
    std::vector<std::size_t> depthsOf(const ModelElement& e, const Property& p) const {
        std::vector<std::size_t> out;
        for (const auto& m : modifications)
            if (m.element == e.getImpl() && m.index == p.getImpl()->getIndex()) out.push_back(m.depth);
        return out;
    }
    /// How often `e` announced a change of `p`.
    int modifyingOf(const ModelElement& e, const Property& p) const {
        int n = 0;
        for (const auto& m : modifications)
            if (m.element == e.getImpl() && m.index == p.getImpl()->getIndex()) ++n;
        return n;
    }
};

using vdtest::Raised;
using vdtest::raisedBy;

/// The implementations a sequence holds, in order, without resolving anything.
template <class X>
std::vector<const ModelElement::Impl*> entries(const ElementSequence<X>& s) {
    std::vector<const ModelElement::Impl*> out;
    for (const X& e : s.m_values) out.push_back(e.getImpl());
    return out;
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
