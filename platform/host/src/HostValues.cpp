#include "host/script/HostValues.hpp"

#include "foundation/i18n.hpp"
#include "host/hq.hpp"
#include "host/xobs/Package.hpp"

#include <algorithm>
#include <memory>

namespace xobs::script {

namespace {

/// "VANTIX:class" "InvalidEnumerationValue": the class name and the value as the
/// script gave it, reported to the host first.
[[noreturn]] void refuseEnumerationValue(std::string_view className, std::int64_t value) {
    struct Message : resource_core::BaseMsgID {
        Message(std::string_view className, std::int64_t value)
            : BaseMsgID("VANTIX:class", "InvalidEnumerationValue", 0) {
            m_arguments.emplace_back(fl::i18n::utf8_to_ustring(std::string(className)));
            m_arguments.emplace_back(fl::i18n::utf8_to_ustring(std::to_string(value)));
        }
    };
    foundation::core::except::Exception<resource_core::BaseMsgID> error{Message(className, value)};
    matrix::detail::do_legacy_hq_error(error);
    throw error;
}

}  // namespace

Value enumeration(std::string_view className, std::int64_t value) {
    // Checked before anything is made, on the whole value: a number past 32 bits
    // is no literal, whatever its low bits hold.
    const auto literals = enumerationLiterals(className);
    if (std::none_of(literals.begin(), literals.end(),
                     [&](const EnumerationLiteral& l) { return l.value == value; }))
        refuseEnumerationValue(className, value);
    Value values(hqCreateNumericMatrix(1, 1, hqInt32Class, 0));
    values.get()->words()[0] = static_cast<std::uint32_t>(value);
    return Value(omCreateBuiltinBasedArrayFromUnderlyingArray(
        xobs::internal::makeInterned(std::string(className)), values.get()));
}

}  // namespace xobs::script
