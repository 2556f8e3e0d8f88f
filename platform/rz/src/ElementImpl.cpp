#include "rz/ElementImpl.hpp"

#include <boost/uuid/random_generator.hpp>

#include <mutex>

namespace rz::zero {

std::atomic<ElementImpl::InvalidationCallback> ElementImpl::m_callback{nullptr};

void ElementImpl::removeRef() const noexcept {
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

ElementImpl::~ElementImpl() = default;

void ElementImpl::markDeleting() noexcept {
    m_refCount.store(REFCOUNT_DELETING, std::memory_order_seq_cst);
#if !defined(__SANITIZE_THREAD__)
    // ThreadSanitizer does not model fences; the sequentially consistent store
    // alone is what it checks.
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

boost::uuids::uuid ElementImpl::generateNewUuid() {
    // The generator is not thread-safe; one per thread keeps callers independent.
    thread_local boost::uuids::random_generator generator;
    return generator();
}

}  // namespace rz::zero
