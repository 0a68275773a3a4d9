#pragma once

// Objects meant to live until the process ends are not leaks. In builds with
// the address sanitizer its leak checker is told so: such an object, and
// whatever it holds, is not reported. Elsewhere this does nothing.
#if defined(__SANITIZE_ADDRESS__)
#define LUMATIC_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMATIC_LEAK_CHECK 1
#endif
#endif

#ifdef LUMATIC_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

inline void livesUntilExit(const void *object)
{
#ifdef LUMATIC_LEAK_CHECK
    if (object)
        __lsan_ignore_object(object);
#else
    (void)object;
#endif
}
