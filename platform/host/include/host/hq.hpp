// Host error reporting and host queries that the plug-in calls.
#pragma once

#include "foundation/core/except/Exception.hpp"

#include <functional>
#include <string>
#include <vector>

namespace matrix::detail {
/// Reports an error to the host. The host may throw from here; when it returns,
/// the caller throws the error itself.
void do_legacy_hq_error(const foundation::core::except::IUserException& error);

/// Test and embedding seam: what the host does with a reported error.
void setLegacyHqErrorHandler(std::function<void(const foundation::core::except::IUserException&)> h);

/// The identifiers ("catalogue:key") of the errors reported since the last clear,
/// in order; an error without a message identifier is recorded as "".
std::vector<std::string> reportedErrors();
void clearReportedErrors();
}  // namespace matrix::detail

/// Whether the host runs class-object registration through its unified session
/// manager; settable by the embedding host.
extern "C" bool omGetXobsUsingUSM();
void omSetXobsUsingUSM(bool value);
