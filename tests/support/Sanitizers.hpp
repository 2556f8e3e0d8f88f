// What the sanitizers the suite also runs under cannot follow.
#pragma once

namespace vdtest {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif

/// Whether `std::call_once` gives its flag back when the function throws, so
/// that the next call runs the function again. ThreadSanitizer's own
/// `pthread_once` keeps the flag taken instead, and the next call waits for
/// ever; a test that retries after a throw skips itself there.
inline constexpr bool kCallOnceRetriesAfterAThrow = !kThreadSanitizer;
inline constexpr const char* kCallOnceRetryUnavailable =
    "ThreadSanitizer's pthread_once keeps a once flag taken after its function throws";

}  // namespace vdtest
