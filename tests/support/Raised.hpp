// What a call raised, for tests: the framework message's catalogue, key and
// UTF-16 arguments, or nothing when the call returned.
#pragma once

#include "foundation/core/except/Exception.hpp"

#include <string>
#include <variant>
#include <vector>

namespace vdtest {

struct Raised {
    std::string catalog;
    std::string key;
    std::vector<std::u16string> arguments;
    explicit operator bool() const { return !key.empty(); }
};

/// Runs `f` and answers the message it raised; an empty Raised when it returned.
template <class F>
Raised raisedBy(F&& f) {
    try {
        f();
    } catch (const foundation::core::except::IMsgIDException& e) {
        Raised r{e.GetBaseMsgIDObj().catalog(), e.GetBaseMsgIDObj().key(), {}};
        for (const auto& a : e.GetBaseMsgIDObj().arguments())
            if (auto* s = std::get_if<std::u16string>(&a)) r.arguments.push_back(*s);
        return r;
    }
    return {};
}

/// The key of the message `f` raises; empty when it raises none.
template <class F>
std::string raisedKey(F&& f) {
    return raisedBy(std::forward<F>(f)).key;
}

}  // namespace vdtest
