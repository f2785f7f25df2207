// processBlock must neither allocate nor take a lock. The test binary
// interposes the allocator and the pthread mutex calls and counts what the
// armed thread does while a block is processed.
#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEL_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVEL_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef QUORVEL_COUNTS_ALLOCATIONS
#define QUORVEL_COUNTS_ALLOCATIONS 1
#endif

namespace
{
struct Counters
{
    static thread_local bool armed;
    static std::atomic<long> allocations, locks;
};
thread_local bool Counters::armed = false;
std::atomic<long> Counters::allocations { 0 };
std::atomic<long> Counters::locks { 0 };

struct Armed
{
    Armed() { Counters::armed = true; }
    ~Armed() { Counters::armed = false; }
};
} // namespace

#if QUORVEL_COUNTS_ALLOCATIONS
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t n)
{
    if (Counters::armed)
        ++Counters::allocations;
    return __libc_malloc (n);
}

void* calloc (size_t n, size_t size)
{
    if (Counters::armed)
        ++Counters::allocations;
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t n)
{
    if (Counters::armed)
        ++Counters::allocations;
    return __libc_realloc (p, n);
}

int posix_memalign (void** p, size_t alignment, size_t n)
{
    if (Counters::armed)
        ++Counters::allocations;
    *p = __libc_memalign (alignment, n);
    return *p != nullptr ? 0 : ENOMEM;
}

int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (Counters::armed)
        ++Counters::locks;
    static auto* real = reinterpret_cast<int (*) (pthread_mutex_t*)> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return real (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    if (Counters::armed)
        ++Counters::locks;
    static auto* real = reinterpret_cast<int (*) (pthread_mutex_t*)> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
    return real (m);
}
}

void* operator new (size_t n) { return std::malloc (n == 0 ? 1 : n); }
void* operator new[] (size_t n) { return std::malloc (n == 0 ? 1 : n); }
void* operator new (size_t n, const std::nothrow_t&) noexcept { return std::malloc (n == 0 ? 1 : n); }
void* operator new[] (size_t n, const std::nothrow_t&) noexcept { return std::malloc (n == 0 ? 1 : n); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }
#endif

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksWhileEveryParameterMoves)
{
#if ! QUORVEL_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "the sanitizer owns the allocator in this build";
#else
    // The counters themselves must see an allocation and a lock.
    {
        Armed armed;
        auto* probe = new int (1);
        delete probe;
        std::mutex m;
        m.lock();
        m.unlock();
    }
    ASSERT_GT (Counters::allocations.load(), 0);
    ASSERT_GT (Counters::locks.load(), 0);
    Counters::allocations = 0;
    Counters::locks = 0;

    TestProcessor t (48000.0, 512);
    auto& processor = *t.processor;
    // A side chain on channels 2 and 3, as the host delivers it.
    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    std::mt19937 rng (42);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto& params = processor.getParameters();

    for (int block = 0; block < 600; ++block)
    {
        // Every parameter moves to a new random value between blocks, except
        // bypass, which would skip the work under test most of the time.
        for (int i = 1; i < params.size(); ++i)
            if (block % 7 == 0 || unit (rng) < 0.2f)
                params[i]->setValueNotifyingHost (unit (rng));
        if (block % 50 == 0)
            processor.setSoloBand (block % 100 == 0 ? static_cast<int> (unit (rng) * 24) : -1);

        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, unit (rng) - 0.5f);

        const int n = block % 3 == 0 ? 512 : 1 + static_cast<int> (unit (rng) * 511);
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 4, 0, n);
        Armed armed;
        processor.processBlock (part, midi);
    }
    EXPECT_EQ (Counters::allocations.load(), 0);
    EXPECT_EQ (Counters::locks.load(), 0);
#endif
}
