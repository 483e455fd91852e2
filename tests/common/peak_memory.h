#pragma once
// How much memory a stretch of a test took at its peak, in KiB. Normally the growth of the process's
// largest resident size. Under AddressSanitizer freed memory stays in the sanitizer's quarantine, so
// the resident size grows with everything ever allocated: there the peak of the heap in use is
// counted instead, through the sanitizer's allocation hooks.

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#include <atomic>
#include <cstddef>

// The sanitizer's allocator interface (GCC ships no header for it).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

class PeakMemory {
public:
    PeakMemory() {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        (void)installed;
        _start = live().load();
        peak().store(_start);
#else
        _start = maxRssKb();
#endif
    }

    long growthKb() const {
#if defined(__SANITIZE_ADDRESS__)
        return long((peak().load() - _start) / 1024);
#else
        return maxRssKb() - _start;
#endif
    }

private:
#if defined(__SANITIZE_ADDRESS__)
    static std::atomic<long long>& live() {
        static std::atomic<long long> bytes{0};
        return bytes;
    }
    static std::atomic<long long>& peak() {
        static std::atomic<long long> bytes{0};
        return bytes;
    }
    static void onMalloc(const volatile void*, std::size_t size) {
        const long long now = live().fetch_add((long long)size) + (long long)size;
        long long top = peak().load();
        while (now > top && !peak().compare_exchange_weak(top, now)) {
        }
    }
    static void onFree(const volatile void* p) {
        live().fetch_sub((long long)__sanitizer_get_allocated_size(p));
    }
    long long _start = 0;
#else
    static long maxRssKb() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_maxrss;
    }
    long _start = 0;
#endif
};
