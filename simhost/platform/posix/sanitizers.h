// Which sanitizer this port is built under: the fiber tells them of every stack switch, and
// the guards leave a fiber's stack their way.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIMHOST_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define SIMHOST_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SIMHOST_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define SIMHOST_TSAN 1
#endif
#ifdef SIMHOST_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif
#ifdef SIMHOST_TSAN
#include <sanitizer/tsan_interface.h>
#endif

// Initial-exec, so that the signal handlers' reads of the port's thread state allocate nothing.
#define SIMHOST_TLS thread_local __attribute__((tls_model("initial-exec")))
