// Interned names of the host's class-object system: every distinct text is stored
// once for the life of the process, so names compare by identity and can be held
// by value without copying the text.
#pragma once

#include <string>

namespace xobs {

template <class Policy>
class XOBInternedBase;

namespace internal {

/// Policy of names whose empty form is a valid value (the empty interned name).
struct IdEmptyPolicy {};

/// Interns a name. The empty text gives the empty interned name without touching
/// the intern table. Thread-safe.
XOBInternedBase<IdEmptyPolicy> makeInterned(std::string&& text);

}  // namespace internal

/// A host name held as a pointer into the process-wide intern table. A
/// default-constructed name is the empty name. Names stay valid for the process.
template <class Policy>
class XOBInternedBase {
public:
    XOBInternedBase() noexcept = default;

    bool empty() const noexcept { return m_text == nullptr; }
    const std::string& str() const noexcept { return m_text ? *m_text : emptyText(); }
    const char* c_str() const noexcept { return str().c_str(); }

    friend bool operator==(const XOBInternedBase& a, const XOBInternedBase& b) noexcept {
        return a.m_text == b.m_text;
    }

private:
    friend XOBInternedBase<internal::IdEmptyPolicy> internal::makeInterned(std::string&&);
    explicit XOBInternedBase(const std::string* text) noexcept : m_text(text) {}

    static const std::string& emptyText() noexcept {
        static const std::string empty;
        return empty;
    }

    const std::string* m_text = nullptr;
};

/// The name type that packages and classes are looked up by.
using XOBInternedName = XOBInternedBase<internal::IdEmptyPolicy>;

}  // namespace xobs
