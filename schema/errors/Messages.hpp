// The library's failure messages (catalogue "rz0:messages" and the host's
// "VANTIX:class" key) and the two operations that raise them.
#pragma once

#include "foundation/core/except/Exception.hpp"
#include "schema/Export.hpp"

#include <string>
#include <utility>

namespace rz0::messages {

namespace detail {
/// Base of the framework messages: catalogue "rz0:messages", key, then each
/// argument converted to UTF-16, in order.
class FrameworkMessage : public resource_core::BaseMsgID {
protected:
    template <class... Args>
    FrameworkMessage(const char* key, const Args&... args)
        : BaseMsgID("rz0:messages", key, sizeof...(Args)) {
        std::size_t i = 0;
        ((m_arguments[i++] = std::u16string(args)), ...);
    }
};
}  // namespace detail

#define RZ0_MESSAGE_0(Name)                                    \
    class Name : public detail::FrameworkMessage {             \
    public:                                                    \
        Name() : FrameworkMessage(#Name) {}                    \
    };
#define RZ0_MESSAGE_1(Name)                                                  \
    class Name : public detail::FrameworkMessage {                           \
    public:                                                                  \
        template <class T>                                                   \
        explicit Name(const T& a1) : FrameworkMessage(#Name, a1) {}          \
    };

RZ0_MESSAGE_1(NoSuchType)
RZ0_MESSAGE_0(InvalidValue)
RZ0_MESSAGE_0(CannotCreateWithoutModel)
RZ0_MESSAGE_1(CannotCastIncompatibleTypes)
RZ0_MESSAGE_0(CannotModifyProxy)
RZ0_MESSAGE_0(CannotAddNonExistentObject)
RZ0_MESSAGE_0(CannotAddSecondObject)
RZ0_MESSAGE_0(CannotCreateCrossModelAssociation)

class CannotAddIncompatibleTypes : public detail::FrameworkMessage {
public:
    template <class T1, class T2>
    CannotAddIncompatibleTypes(const T1& offeredClassName, const T2& elementClassName)
        : FrameworkMessage("CannotAddIncompatibleTypes", offeredClassName, elementClassName) {}
};

#undef RZ0_MESSAGE_0
#undef RZ0_MESSAGE_1

}  // namespace rz0::messages

namespace component_VANTIX::catalog_class {
/// The host's invalid-handle key.
class key_InvalidHandle : public resource_core::BaseMsgID {
public:
    key_InvalidHandle() : BaseMsgID("VANTIX:class", "InvalidHandle", 0) {}
};
}  // namespace component_VANTIX::catalog_class

namespace rz::zero {

/// Raises a framework message as foundation::core::except::Exception<M>. Never returns.
template <class M>
[[noreturn]] QORV_VD_COMMAND_API void reportException(const M& msg);

extern template void reportException(const rz0::messages::NoSuchType&);
extern template void reportException(const rz0::messages::InvalidValue&);
extern template void reportException(const rz0::messages::CannotCreateWithoutModel&);
extern template void reportException(const rz0::messages::CannotCastIncompatibleTypes&);
extern template void reportException(const rz0::messages::CannotModifyProxy&);
extern template void reportException(const rz0::messages::CannotAddIncompatibleTypes&);
extern template void reportException(const rz0::messages::CannotAddNonExistentObject&);
extern template void reportException(const rz0::messages::CannotAddSecondObject&);
extern template void reportException(const rz0::messages::CannotCreateCrossModelAssociation&);

}  // namespace rz::zero

/// Reports a host error: hands the exception to the host first, then throws it.
template <class K>
[[noreturn]] QORV_VD_COMMAND_API void hqErrMsgId(const K& key);

extern template void hqErrMsgId(const component_VANTIX::catalog_class::key_InvalidHandle&);
