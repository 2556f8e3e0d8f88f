// The hash of element handles in the standard library's hashed containers: the
// framework's UUID hasher over the element's UUID, 0 for an empty handle.
// Handles compare by identity, so two elements that share a UUID are two keys
// with one hash.
#pragma once

#include "rz/Hashers.hpp"
#include "rz/ModelElement.hpp"

#include <concepts>
#include <cstddef>
#include <functional>

template <class X>
requires std::derived_from<X, rz::zero::ModelElement>
struct std::hash<X> {
    // Deliberately not noexcept: a hashed container then keeps each entry's hash
    // beside it, so lookups compare hashes before identities, and erasing by
    // position or growing never reads an element's UUID again.
    std::size_t operator()(const X& element) const {
        const rz::zero::ModelElement::Impl* e = element.getImpl();
        return e ? static_cast<std::size_t>(
                       rz::zero::services::hashers::RZ0Hasher<boost::uuids::uuid>{}(e->getUuid()))
                 : 0;
    }
};
