/*
 * Reports errors to an installable handler and keeps a list of their identifiers. One mutex guards
 * both the handler and the list. The process-wide USM flag is a separate atomic.
 */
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
std::vector<std::string>& reported() {
    static std::vector<std::string> r;
    return r;
}
}  // namespace

namespace matrix::detail {
void do_legacy_hq_error(const foundation::core::except::IUserException& error) {
    std::function<void(const foundation::core::except::IUserException&)> h;
    {
        std::lock_guard lock(g_handlerMutex);
        // Copied so that the call can happen after the lock is gone; a handler may then read the
        // list or install another handler without deadlocking.
        h = handler();
        auto* id = dynamic_cast<const foundation::core::except::IMsgIDException*>(&error);
        // Errors without a message identifier are listed as empty text, so the list still has one
        // entry per report.
        reported().push_back(id ? id->GetID() : std::string());
    }
    if (h) h(error);
}
void setLegacyHqErrorHandler(std::function<void(const foundation::core::except::IUserException&)> h) {
    std::lock_guard lock(g_handlerMutex);
    handler() = std::move(h);
}
std::vector<std::string> reportedErrors() {
    std::lock_guard lock(g_handlerMutex);
    return reported();
}
void clearReportedErrors() {
    std::lock_guard lock(g_handlerMutex);
    reported().clear();
}
}  // namespace matrix::detail

extern "C" bool omGetXobsUsingUSM() { return g_usingUSM.load(); }
void omSetXobsUsingUSM(bool value) { g_usingUSM.store(value); }
