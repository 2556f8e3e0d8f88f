// Method information: the interface of the scripting methods a plug-in hands the
// host (in the host's slot order), their signatures, and the factory bases the
// plug-in's method objects derive from. Method objects are made zero-filled with
// calloc (foundation::hostNew) and freed with utFree by their deleting destructor;
// the host owns one once XOBClass::addMethod has taken it.
#pragma once

#include "foundation/Alloc.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class hqArray;

namespace xobs {

/// A method's signature as the host keeps it: what createSignature was given and
/// the optional-argument count (unset until setOptionalArgumentCount).
class XOBMethodSignature {
public:
    XOBMethodSignature(std::string argumentNames, std::optional<std::string> resultType,
                       std::vector<std::optional<std::string>> argumentTypes)
        : m_argumentNames(std::move(argumentNames)),
          m_resultType(std::move(resultType)),
          m_argumentTypes(std::move(argumentTypes)) {}

    void setOptionalArgumentCount(int count) { m_optionalCount = count; }

    const std::string& argumentNames() const noexcept { return m_argumentNames; }
    /// Null texts are kept as absent.
    const std::optional<std::string>& resultType() const noexcept { return m_resultType; }
    const std::vector<std::optional<std::string>>& argumentTypes() const noexcept { return m_argumentTypes; }
    const std::optional<int>& optionalArgumentCount() const noexcept { return m_optionalCount; }

private:
    std::string m_argumentNames;
    std::optional<std::string> m_resultType;
    std::vector<std::optional<std::string>> m_argumentTypes;
    std::optional<int> m_optionalCount;
};

using XOBMethodSignaturePtr = std::shared_ptr<XOBMethodSignature>;

/// A member-access level and the classes it is extended to (empty here).
struct XOBExtendedAccess {
    int access = 0;
    std::set<std::string> allowed;
    std::set<std::string> denied;
};

/// The host's call: `results` is null when the caller passed no result array;
/// the method may change `resultCount`.
class XOBMethodInfo {
public:
    XOBMethodInfo() = default;
    XOBMethodInfo(const XOBMethodInfo&) = delete;
    XOBMethodInfo& operator=(const XOBMethodInfo&) = delete;
    virtual ~XOBMethodInfo() = default;

    virtual const char* getName() const = 0;
    virtual const char* getDescription() const = 0;
    virtual bool isLookupScope() const { return true; }
    virtual const char* getDetailedDescription() const { return nullptr; }
    virtual int getMemberAccess() const = 0;
    virtual XOBExtendedAccess getExtendedAccess() const { return {getMemberAccess(), {}, {}}; }
    virtual const XOBMethodSignaturePtr& getMethodSignature() const = 0;
    virtual void invoke(void* client, std::int32_t& resultCount, hqArray** results,
                        std::int32_t argumentCount, hqArray* const* arguments) = 0;
    virtual bool isFirstArgDispatch() const { return true; }
    virtual bool isStatic() const = 0;
    virtual bool isAbstract() const = 0;
    virtual bool isSealed() const = 0;
    virtual bool isVisible() const = 0;
    virtual bool isDestructible() const = 0;
    virtual bool isLocked() const = 0;
    virtual bool isExplicit() const { return false; }
    virtual bool doesMethodOverrideAllSignatures() const = 0;
};

namespace factory {

/// The attribute word of a method object.
class MethodAttributes {
public:
    explicit MethodAttributes(std::uint32_t word) noexcept : m_word(word) {}
    MethodAttributes(const MethodAttributes&) = default;
    MethodAttributes& operator=(const MethodAttributes&) = default;
    virtual ~MethodAttributes() {}

    std::uint32_t word() const noexcept { return m_word; }
    bool isLocked() const noexcept { return (m_word & 0x1) == 0; }
    bool doesMethodOverrideAllSignatures() const noexcept { return (m_word & 0x200) != 0; }

private:
    std::uint32_t m_word;
};

/// Base of factory-made method objects: name, description, signature and the
/// attribute word, answered inline.
class XobsMethod : public XOBMethodInfo {
public:
    XobsMethod(std::string name, std::uint32_t attributes, std::string description);
    ~XobsMethod() override;

    /// Method objects live in calloc'd blocks (foundation::hostNew).
    static void* operator new(std::size_t) = delete;
    static void operator delete(void* block) noexcept { utFree(block); }

    const char* getName() const override { return m_name.c_str(); }
    const char* getDescription() const override { return m_description.c_str(); }
    int getMemberAccess() const override {
        const std::uint32_t w = m_attributes.word();
        if (w & 0x80) return 1;
        if (w & 0x100) return 2;
        if (w & 0x40) return 5;
        return 0;
    }
    const XOBMethodSignaturePtr& getMethodSignature() const override { return m_signature; }
    bool isStatic() const override { return (m_attributes.word() & 0x8) != 0; }
    bool isAbstract() const override { return (m_attributes.word() & 0x10) != 0; }
    bool isSealed() const override { return (m_attributes.word() & 0x4) != 0; }
    bool isVisible() const override { return (m_attributes.word() & 0x2) == 0; }
    bool isDestructible() const override { return (m_attributes.word() & 0x20) != 0; }
    bool isLocked() const override { return m_attributes.isLocked(); }
    bool doesMethodOverrideAllSignatures() const override {
        return m_attributes.doesMethodOverrideAllSignatures();
    }

    std::uint32_t attributeWord() const noexcept { return m_attributes.word(); }
    void setMethodSignature(XOBMethodSignaturePtr signature) noexcept { m_signature = std::move(signature); }

protected:
    std::string m_name;
    std::string m_description;
    XOBMethodSignaturePtr m_signature;
    MethodAttributes m_attributes;
};

namespace impl {

/// What a method with a callback calls: its invoke function, the function bound
/// to it, and a word the host keeps for itself.
struct Invoker {
    using InvokeFunction = void (*)(Invoker* invoker, void* client, std::int32_t& resultCount,
                                    hqArray** results, std::int32_t argumentCount, hqArray* const* arguments);
    using BoundFunction = void (*)();

    InvokeFunction invoke = nullptr;
    BoundFunction bound = nullptr;
    void* reserved = nullptr;

    /// A signature of what it is given: the argument names, the result type name,
    /// and one or three argument type names (null texts kept as absent).
    static XOBMethodSignaturePtr createSignature(const char* argumentNames, const char* resultType,
                                                 const char* argumentType);
    static XOBMethodSignaturePtr createSignature(const char* argumentNames, const char* resultType,
                                                 const char* argumentType1, const char* argumentType2,
                                                 const char* argumentType3);
};

/// A method object with a callback.
class MethodImpl final : public XobsMethod {
public:
    /// A word without 0x1000 gets 0x8 (static) added.
    MethodImpl(std::string name, std::uint32_t attributes, std::string description, Invoker invoker)
        : XobsMethod(std::move(name), (attributes & 0x1000) ? attributes : (attributes | 0x8),
                     std::move(description)),
          m_invoker(invoker) {}

    void invoke(void* client, std::int32_t& resultCount, hqArray** results, std::int32_t argumentCount,
                hqArray* const* arguments) override {
        m_invoker.invoke(&m_invoker, client, resultCount, results, argumentCount, arguments);
    }

    const Invoker& invoker() const noexcept { return m_invoker; }

private:
    Invoker m_invoker;
};

}  // namespace impl
}  // namespace factory
}  // namespace xobs
