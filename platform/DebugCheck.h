// Debug checks: rules the code keeps by design (not conditions of the user's input), checked
// where breaking them would first show. They are compiled only into the copies of a library's
// sources that the test executables link (its CMakeLists.txt builds them a second time with
// ZUB_CHECKS) and away everywhere else: the program a user runs never stops on one. A check
// that fails names itself and where it stands on stderr and stops the test program at once, so
// the test that broke the rule fails at the break and not at some later symptom.
#pragma once

#if defined(ZUB_CHECKS)
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void DebugCheckFailed(const char* rule, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: debug check failed: %s\n", file, line, rule);
    std::fflush(stderr);
    std::abort();
}

#define ZUB_CHECK(condition, rule) ((condition) ? void(0) : DebugCheckFailed(rule, __FILE__, __LINE__))
#else
#define ZUB_CHECK(condition, rule) ((void)0)
#endif
