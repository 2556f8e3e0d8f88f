#include "schema/errors/Messages.hpp"

#include "host/hq.hpp"

namespace rz::zero {

template <class M>
void reportException(const M& msg) {
    foundation::core::except::throwMessage(msg);
}

template QORV_VD_COMMAND_API void reportException(const rz0::messages::NoSuchType&);
template QORV_VD_COMMAND_API void reportException(const rz0::messages::InvalidValue&);
template QORV_VD_COMMAND_API void reportException(const rz0::messages::CannotCreateWithoutModel&);
template QORV_VD_COMMAND_API void reportException(const rz0::messages::CannotCastIncompatibleTypes&);
template QORV_VD_COMMAND_API void reportException(const rz0::messages::CannotModifyProxy&);
template QORV_VD_COMMAND_API void reportException(const rz0::messages::CannotAddIncompatibleTypes&);
template QORV_VD_COMMAND_API void reportException(const rz0::messages::CannotAddNonExistentObject&);
template QORV_VD_COMMAND_API void reportException(const rz0::messages::CannotAddSecondObject&);
template QORV_VD_COMMAND_API void reportException(
    const rz0::messages::CannotCreateCrossModelAssociation&);

}  // namespace rz::zero

template <class K>
void hqErrMsgId(const K& key) {
    foundation::core::except::Exception<K, std::exception, void> error(key);
    matrix::detail::do_legacy_hq_error(error);
    throw error;
}

template QORV_VD_COMMAND_API void hqErrMsgId(const component_VANTIX::catalog_class::key_InvalidHandle&);
