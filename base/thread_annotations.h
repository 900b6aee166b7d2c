// Clang's thread-safety attributes, so that a lock rule written on a declaration is checked by the
// compiler (-Wthread-safety) instead of read in a comment:
//
//   GUARDED_BY(mu)       a member that is read or written only with mu held
//   REQUIRES(mu)         a function that is called only with mu held (it neither takes nor releases it)
//   EXCLUDES(mu)         a function that takes mu itself, so it must not be called with mu held
//   ACQUIRE / RELEASE    a function that takes / releases mu and returns with it held / not held
//   ASSERT_CAPABILITY    a function that checks at run time that the caller holds the lock
//
// Other compilers see nothing: the macros are empty there.
#pragma once

#if defined(__clang__)
#define DOMIVO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define DOMIVO_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) DOMIVO_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY DOMIVO_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) DOMIVO_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) DOMIVO_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) DOMIVO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) DOMIVO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) DOMIVO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) DOMIVO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) DOMIVO_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) DOMIVO_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS DOMIVO_THREAD_ANNOTATION(no_thread_safety_analysis)
