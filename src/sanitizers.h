// Which sanitizers this build runs under, said once for the files that
// must know: gcc defines __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__,
// clang answers __has_feature. MORVEL_ASAN: the address sanitizer (locals
// may live off the stack); MORVEL_SANITIZED_STACK: a sanitizer that follows
// a thread's own stack and not a switched one (address or thread).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MORVEL_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVEL_ASAN
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define MORVEL_TSAN
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORVEL_TSAN
#endif
#endif

#if defined(MORVEL_ASAN) || defined(MORVEL_TSAN)
#define MORVEL_SANITIZED_STACK
#endif
