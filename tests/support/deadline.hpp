#pragma once
// Deadlines of tests that wait for a state. One is reached only when something
// is wrong, so it is generous, and longer again in the sanitizer builds, which
// run several times slower than the plain one.
#include <chrono>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int build_slowness = 5;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr int build_slowness = 5;
#else
inline constexpr int build_slowness = 1;
#endif
#else
inline constexpr int build_slowness = 1;
#endif

// `limit` as it holds for the plain build, stretched for this one.
constexpr std::chrono::milliseconds scaled(std::chrono::milliseconds limit) { return limit * build_slowness; }
