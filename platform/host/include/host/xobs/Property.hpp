// Property information: the interface of the scripting properties a plug-in hands
// the host (in the host's slot order), the getter and setter adapters a property
// record owns, and the factory's property record. Records and adapters use the
// ordinary allocator; the host owns a record once XOBClass::addProperty has taken
// it, and the record owns its adapters.
#pragma once

#include "foundation/Alloc.hpp"
#include "host/xobs/Method.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class hqArray;

namespace xobs {

class XOBInterface;

/// What travels between an adapter and the host: a scalar itself for the
/// "uint64 scalar" and "logical scalar" types, otherwise a host array.
using HostValue = std::uintptr_t;

inline HostValue toHostValue(hqArray* array) noexcept { return reinterpret_cast<HostValue>(array); }
inline hqArray* hostArrayOf(HostValue value) noexcept { return reinterpret_cast<hqArray*>(value); }

/// The host's reference-counted list of objects a value contains.
template <class T>
class EnumerationImpl {
public:
    EnumerationImpl() = default;
    EnumerationImpl(const EnumerationImpl&) = delete;
    EnumerationImpl& operator=(const EnumerationImpl&) = delete;
    virtual ~EnumerationImpl() = default;
    std::int32_t m_count = 1;
    std::vector<T> m_items;
};

/// An enumeration value; a null implementation is the empty enumeration.
template <class T>
class Enumeration {
public:
    Enumeration() noexcept = default;
    explicit Enumeration(EnumerationImpl<T>* impl) noexcept : m_impl(impl) {}
    Enumeration(const Enumeration& o) noexcept : m_impl(o.m_impl) {
        if (m_impl) ++m_impl->m_count;
    }
    Enumeration& operator=(const Enumeration&) = delete;
    virtual ~Enumeration() {
        if (m_impl && --m_impl->m_count == 0) delete m_impl;
    }
    static void operator delete(void* block) noexcept { utFree(block); }

    bool empty() const noexcept { return !m_impl || m_impl->m_items.empty(); }
    std::size_t size() const noexcept { return m_impl ? m_impl->m_items.size() : 0; }

private:
    EnumerationImpl<T>* m_impl = nullptr;
};

namespace factory::impl {

/// Reads a property for the host.
class Getter {
public:
    Getter() = default;
    Getter(const Getter&) = delete;
    Getter& operator=(const Getter&) = delete;

    virtual HostValue get(XOBInterface* self) = 0;
    virtual const char* getTypeName() const = 0;
    virtual ~Getter() = default;
    /// Gives back a value that get answered.
    virtual void releaseValue(XOBInterface* self, HostValue value) = 0;
    virtual Enumeration<XOBInterface*> enumerateObjects(XOBInterface* self) = 0;
    virtual int reservedQuery() const { return 0; }
};

/// Writes a property for the host; the value stays the host's.
class Setter {
public:
    Setter() = default;
    Setter(const Setter&) = delete;
    Setter& operator=(const Setter&) = delete;

    virtual void set(XOBInterface* self, HostValue value) = 0;
    virtual const char* getTypeName() const = 0;
    virtual ~Setter() = default;
};

}  // namespace factory::impl

/// The host interface of property information, in the host's slot order. The
/// host does not name some of its queries; they are reservedQuery*/flagBit*.
class XOBPropInfo {
public:
    XOBPropInfo() = default;
    XOBPropInfo(const XOBPropInfo&) = delete;
    XOBPropInfo& operator=(const XOBPropInfo&) = delete;
    virtual ~XOBPropInfo() = default;

    virtual const char* getName() const = 0;
    virtual const char* getDescription() const = 0;
    virtual const char* reservedText() const = 0;
    virtual int reservedQuery() const = 0;
    /// The host type name of the property's values.
    virtual const char* getTypeName() const = 0;
    virtual int getGetAccess() const = 0;
    virtual XOBExtendedAccess getExtendedGetAccess() const { return {getGetAccess(), {}, {}}; }
    virtual int getSetAccess() const = 0;
    virtual XOBExtendedAccess getExtendedSetAccess() const { return {getSetAccess(), {}, {}}; }
    virtual bool flagBit0() const = 0;
    virtual bool hasInternalDefault() const { return false; }
    virtual bool flagBit1() const = 0;
    virtual bool flagBit2() const = 0;
    virtual bool flagBit3() const = 0;
    virtual bool flagBit4() const = 0;
    virtual bool flagBit5() const = 0;
    virtual bool flagBit6() const = 0;
    virtual bool isWarnOnCopyError() const { return false; }
    virtual bool flagBit7() const = 0;
    virtual bool flagBit8() const = 0;
    virtual bool flagBit9() const = 0;
    virtual bool flagBit10() const = 0;
    /// True when bit 11 is clear.
    virtual bool flagBit11Clear() const = 0;
    virtual bool isNeverAmbiguous() const { return false; }
    virtual double getPartialMatchPriority() const { return 1.0; }
    virtual bool flagBit12() const = 0;
    virtual bool flagBit13() const = 0;
    virtual bool flagBit14() const = 0;
    virtual bool isWeakReference() const { return false; }
    virtual factory::impl::Getter* getGetter() const = 0;
    virtual factory::impl::Setter* getSetter() const = 0;
    virtual bool isReadOnly() const = 0;
    virtual bool flagBit15() const = 0;
    virtual bool isDestructible() const { return true; }
    virtual std::vector<std::string> getInterfaces() const;
    virtual const char* getDefiningClassName() const;
};

namespace factory::impl {

/// The inline answers of a property record, from its name, description and flags.
class PropertyImplBase : public XOBPropInfo {
public:
    PropertyImplBase(std::string name, std::string description, std::uint32_t flags)
        : m_name(std::move(name)), m_description(std::move(description)), m_flags(flags) {}

    const char* getName() const override { return m_name.c_str(); }
    const char* getDescription() const override { return m_description.c_str(); }
    const char* reservedText() const override { return getDescription(); }
    int reservedQuery() const override { return 0; }
    int getGetAccess() const override { return access(21, 22, 20); }
    int getSetAccess() const override { return access(24, 25, 23); }
    bool flagBit0() const override { return bit(0); }
    bool flagBit1() const override { return bit(1); }
    bool flagBit2() const override { return bit(2); }
    bool flagBit3() const override { return bit(3); }
    bool flagBit4() const override { return bit(4); }
    bool flagBit5() const override { return bit(5); }
    bool flagBit6() const override { return bit(6); }
    bool flagBit7() const override { return bit(7); }
    bool flagBit8() const override { return bit(8); }
    bool flagBit9() const override { return bit(9); }
    bool flagBit10() const override { return bit(10); }
    bool flagBit11Clear() const override { return !bit(11); }
    bool flagBit12() const override { return bit(12); }
    bool flagBit13() const override { return bit(13); }
    bool flagBit14() const override { return bit(14); }
    bool flagBit15() const override { return bit(15); }

    std::uint32_t flags() const noexcept { return m_flags; }

protected:
    bool bit(int n) const noexcept { return (m_flags >> n) & 1u; }
    int access(int first, int second, int third) const noexcept {
        if (bit(first)) return 1;
        if (bit(second)) return 2;
        if (bit(third)) return 5;
        return 0;
    }

    std::string m_name;
    std::string m_description;
    std::uint32_t m_flags;
};

/// The factory's property record: owns its getter and its setter (null for a
/// read-only property).
class PropertyImpl final : public PropertyImplBase {
public:
    PropertyImpl(std::string name, std::string description, std::uint32_t flags,
                 std::unique_ptr<Getter> getter, std::unique_ptr<Setter> setter)
        : PropertyImplBase(std::move(name), std::move(description), flags),
          m_getter(std::move(getter)),
          m_setter(std::move(setter)) {}

    const char* getTypeName() const override { return m_getter ? m_getter->getTypeName() : ""; }
    Getter* getGetter() const override { return m_getter.get(); }
    Setter* getSetter() const override { return m_setter.get(); }
    bool isReadOnly() const override { return !m_setter; }

private:
    std::unique_ptr<Getter> m_getter;
    std::unique_ptr<Setter> m_setter;
};

}  // namespace factory::impl
}  // namespace xobs
