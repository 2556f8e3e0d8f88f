/*
 * Holds the bodies of the two raising templates, which the header only declares, so they can be
 * instantiated implicitly only in this translation unit.
 */
#include "schema/errors/Messages.hpp"

#include "host/hq.hpp"

namespace rz::zero {

template <class M>
void reportException(const M& msg) {
    foundation::core::except::throwMessage(msg);
}

}  // namespace rz::zero

template <class K>
void hqErrMsgId(const K& key) {
    foundation::core::except::Exception<K, std::exception, void> error(key);
    matrix::detail::do_legacy_hq_error(error);
    throw error;
}

#include "schema/errors/MessageInstances.gen.inc"
