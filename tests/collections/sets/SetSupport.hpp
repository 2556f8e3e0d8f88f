// What the element set tests share beside the sequence tests' fixture: the set
// over the test package's nodes, and readings of its members and pending
// proxies that resolve nothing.
#pragma once

#include "collections/sequences/Support.hpp"

#include <algorithm>
#include <functional>
#include <vector>

namespace settest {

using namespace seqtest;
using Set = UnorderedElementSet<Node>;

/// The implementations of the members, in address order (a set has no order of its own).
template <class X>
std::vector<const ModelElement::Impl*> members(const UnorderedElementSet<X>& s) {
    std::vector<const ModelElement::Impl*> out;
    for (const X& e : s.m_values) out.push_back(e.getImpl());
    std::sort(out.begin(), out.end(), std::less<>());
    return out;
}

/// The proxy elements pending, in address order; empty without a map.
template <class X>
std::vector<const ModelElement::Impl*> pending(const UnorderedElementSet<X>& s) {
    std::vector<const ModelElement::Impl*> out;
    if (s.getProxies())
        for (const auto& [id, proxy] : *s.getProxies()) out.push_back(proxy.getImpl());
    std::sort(out.begin(), out.end(), std::less<>());
    return out;
}

/// The implementations, in address order.
template <class... E>
std::vector<const ModelElement::Impl*> sorted(const E&... e) {
    std::vector<const ModelElement::Impl*> out{static_cast<const ModelElement&>(e).getImpl()...};
    std::sort(out.begin(), out.end(), std::less<>());
    return out;
}

inline std::vector<const ModelElement::Impl*> none() { return {}; }

/// The implementations of a listing, in its order.
inline std::vector<const ModelElement::Impl*> listed(const std::vector<ModelElement>& values) {
    std::vector<const ModelElement::Impl*> out;
    for (const ModelElement& e : values) out.push_back(e.getImpl());
    return out;
}

/// The sequence tests' fixture, with a second model for references across models.
class SetTest : public SequenceTest {
protected:
    void SetUp() override {
        SequenceTest::SetUp();
        other = Model::create();
    }
    Holder holder() { return Holder::create(model); }
    Set& of(const Owner& o, std::unique_ptr<Set> Owner::Impl::*set) const { return *(o.getImpl()->*set); }

    Model other;
};

}  // namespace settest
