// The host's binding factory: method objects, signatures, host strings and the
// host's invalid-handle error.
#include "host/xobs/Factory.hpp"
#include "host/Array.hpp"
#include "host/hq.hpp"
#include "host/xobs/Method.hpp"

#include <atomic>
#include <mutex>

namespace xobs::factory {

XobsMethod::XobsMethod(std::string name, std::uint32_t attributes, std::string description)
    : m_name(std::move(name)), m_description(std::move(description)), m_attributes(attributes) {}

XobsMethod::~XobsMethod() = default;

namespace impl {

namespace {
// Keeps null apart from an empty string: null becomes no value, "" becomes an empty text.
std::optional<std::string> text(const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; }

struct HostMessage : resource_core::BaseMsgID {
    HostMessage(const char* key) : BaseMsgID("VANTIX:class", key, 0) {}
};

// Reports the error to the host's handler first and then throws it. A handler that throws replaces
// this exception with its own.
[[noreturn]] void raiseHost(const char* key) {
    foundation::core::except::Exception<resource_core::BaseMsgID> error{HostMessage(key)};
    matrix::detail::do_legacy_hq_error(error);
    throw error;
}
}  // namespace

// A null argument-name list becomes empty text, while a null type stays recorded as absent. The
// type list has one entry even when that type is null.
XOBMethodSignaturePtr Invoker::createSignature(const char* argumentNames, const char* resultType,
                                               const char* argumentType) {
    return std::make_shared<XOBMethodSignature>(argumentNames ? argumentNames : "", text(resultType),
                                                std::vector<std::optional<std::string>>{text(argumentType)});
}

// Keeps three entries in order whatever is null, so a type's position still tells which argument
// it belongs to.
XOBMethodSignaturePtr Invoker::createSignature(const char* argumentNames, const char* resultType,
                                               const char* argumentType1, const char* argumentType2,
                                               const char* argumentType3) {
    return std::make_shared<XOBMethodSignature>(
        argumentNames ? argumentNames : "", text(resultType),
        std::vector<std::optional<std::string>>{text(argumentType1), text(argumentType2),
                                                text(argumentType3)});
}

void throwInvalidHandle() { raiseHost("InvalidHandle"); }
void throwHostError(const char* key) { raiseHost(key); }

}  // namespace impl

// Returns a copy of the characters, so the result does not depend on the array's lifetime. Null
// and arrays of another class raise InvalidStringValue, but an empty character array is valid and
// gives empty text.
std::u16string extractString(const hqArray* array) {
    if (!array || array->classId() != hqCharClass) impl::raiseHost("InvalidStringValue");
    return array->chars();
}

namespace detail {
namespace {
std::once_flag g_stringTypes;
std::atomic<long> g_stringTypeCalls{0};
}  // namespace

void initStringDataTypes() {
    // Counted outside call_once, so repeated calls show up in initStringDataTypesCalls.
    g_stringTypeCalls.fetch_add(1, std::memory_order_relaxed);
    std::call_once(g_stringTypes, [] {});
}

long initStringDataTypesCalls() noexcept { return g_stringTypeCalls.load(); }
}  // namespace detail

}  // namespace xobs::factory
