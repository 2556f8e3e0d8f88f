#include "host/hq.hpp"

#include <atomic>
#include <mutex>

namespace {
std::mutex g_handlerMutex;
std::function<void(const foundation::core::except::IUserException&)>& handler() {
    static std::function<void(const foundation::core::except::IUserException&)> h;
    return h;
}
std::atomic<bool> g_usingUSM{false};
}  // namespace

namespace matrix::detail {
void do_legacy_hq_error(const foundation::core::except::IUserException& error) {
    std::function<void(const foundation::core::except::IUserException&)> h;
    {
        std::lock_guard lock(g_handlerMutex);
        h = handler();
    }
    if (h) h(error);
}
void setLegacyHqErrorHandler(std::function<void(const foundation::core::except::IUserException&)> h) {
    std::lock_guard lock(g_handlerMutex);
    handler() = std::move(h);
}
}  // namespace matrix::detail

extern "C" bool omGetXobsUsingUSM() { return g_usingUSM.load(); }
void omSetXobsUsingUSM(bool value) { g_usingUSM.store(value); }
