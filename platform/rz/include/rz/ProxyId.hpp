// Element identities by which references hold elements of other models as proxies.
#pragma once

#include <boost/optional.hpp>

#include <string>

namespace rz::zero {

/// Identity of an element: its model's identity and the element's UUID text.
struct ElementId {
    std::u16string modelId;
    std::u16string elementId;
    friend bool operator==(const ElementId&, const ElementId&) = default;
};

/// The identity a proxy stands for; a present third part marks a cross-model identity.
class ProxyId {
public:
    ProxyId() = default;
    ProxyId(ElementId id, boost::optional<std::u16string> third = boost::none)
        : m_id(std::move(id)), m_third(std::move(third)) {}

    const ElementId& elementId() const noexcept { return m_id; }
    const boost::optional<std::u16string>& third() const noexcept { return m_third; }
    bool isCrossModel() const noexcept { return m_third.has_value(); }

    friend bool operator==(const ProxyId&, const ProxyId&) = default;

private:
    ElementId m_id;
    boost::optional<std::u16string> m_third;
};

struct ProxyIdHash {
    std::size_t operator()(const ProxyId& p) const noexcept {
        std::hash<std::u16string> h;
        std::size_t v = h(p.elementId().modelId) * 31 + h(p.elementId().elementId);
        return p.third() ? v * 31 + h(*p.third()) : v;
    }
};

}  // namespace rz::zero
