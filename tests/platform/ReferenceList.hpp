// An ordered list of element references for the platform's own tests: the
// least a framework collection needs (entries in a vector, every change in the
// collection's change bracket), so that the tests of the framework reach
// reference collections without any library built on top of it.
#pragma once

#include "rz/ModelElement.hpp"
#include "rz/ReferenceCollection.hpp"
#include "rz/meta/Meta.hpp"

#include <algorithm>
#include <vector>

namespace vdtest {

/// References to elements of handle class X, duplicates allowed. No proxies,
/// no opposite ends and no containment: the tests that use it need none.
template <class X>
class ReferenceList final : public rz::zero::ReferenceCollection {
public:
    using ModelElement = rz::zero::ModelElement;

    ReferenceList(ModelElement::Impl* owner, rz::zero::meta::Property::Impl* property) noexcept
        : ReferenceCollection(owner, property) {}

    rz::zero::meta::Type getCollectionType() const override { return rz::zero::meta::Type(X::metaClass()); }
    bool empty() const override { return m_values.empty(); }

    void add(const X& element) {
        Operation op(*this);
        basicAdd(element);
        op.commit();
    }
    void genericAdd(const ModelElement& element) override { add(X(element)); }
    /// Removes the first entry of `element`, if any.
    void genericRemove(const ModelElement& element) override {
        Operation op(*this);
        basicRemove(element);
        op.commit();
    }

    std::vector<ModelElement> getAllValues() const override { return {m_values.begin(), m_values.end()}; }
    void replaceProxy(const ModelElement& element, unsigned long index) override {
        Operation op(*this);
        modifying();
        m_values.at(index) = X(element);
        op.commit();
    }
    void resolveAll() override {}
    void resolveLocal() override {}
    void basicAdd(const ModelElement& element) override {
        modifying();
        m_values.push_back(X(element));
    }
    void basicRemove(const ModelElement& element) override {
        const auto at = std::find_if(m_values.begin(), m_values.end(),
                                     [&](const X& e) { return e.getImpl() == element.getImpl(); });
        if (at == m_values.end()) return;
        modifying();
        m_values.erase(at);
    }
    void basicClear() override {
        modifying();
        m_values.clear();
    }
    void basicCopyValues(const ReferenceCollection& other) override {
        if (&other == this) return;
        std::vector<X> copy(static_cast<const ReferenceList&>(other).m_values);
        modifying();
        m_values.swap(copy);
    }
    bool basicContainsProxyTo(const ModelElement&) override { return false; }

    std::vector<X> m_values;
};

}  // namespace vdtest
