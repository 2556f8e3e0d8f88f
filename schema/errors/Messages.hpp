// The library's failure messages (catalogue "rz0:messages" and the host's
// "VANTIX:class" key) and the two operations that raise them. The message
// classes come from the one list in codegen/failure_messages.py.
#pragma once

#include "foundation/core/except/Exception.hpp"
#include "schema/Export.hpp"

#include <string>
#include <utility>

namespace rz0::messages::detail {

/// Base of the framework messages: catalogue "rz0:messages", key, then each
/// argument converted to UTF-16, in order.
class FrameworkMessage : public resource_core::BaseMsgID {
protected:
    template <class... Args>
    FrameworkMessage(const char* key, const Args&... args) : BaseMsgID("rz0:messages", key, sizeof...(Args)) {
        std::size_t i = 0;
        ((m_arguments[i++] = std::u16string(args)), ...);
    }
};

}  // namespace rz0::messages::detail

namespace rz::zero {

/// Raises a framework message as foundation::core::except::Exception<M>. Never returns.
template <class M>
[[noreturn]] QORV_VD_COMMAND_API void reportException(const M& msg);

}  // namespace rz::zero

/// Reports a host error: hands the exception to the host first, then throws it.
template <class K>
[[noreturn]] QORV_VD_COMMAND_API void hqErrMsgId(const K& key);

#include "schema/errors/Messages.gen.inc"
