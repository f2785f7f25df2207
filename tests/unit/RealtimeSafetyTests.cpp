// processBlock must neither allocate nor take a lock. The test binary
// interposes the allocator (every glibc entry point, the aligned ones too:
// FFT libraries reach for memalign) and the pthread mutex calls, and counts
// what the armed thread does while a block is processed.
#include "TestProcessor.h"
#include "dsp/PackedRealFft.h"
#include "dsp/RealFft.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>
#include <vector>

#if QUORVEL_USE_FFTW
#include "dsp/FftWisdom.h"

#include <fftw3.h>
#endif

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
// Built with hidden visibility, the test binary would keep the entry points
// the compiler does not know as builtins (memalign, valloc, pvalloc) to
// itself, and the shared libraries' calls would miss them.
#pragma GCC visibility push(default)
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);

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

    void* memalign (size_t alignment, size_t n)
    {
        if (Counters::armed)
            ++Counters::allocations;
        return __libc_memalign (alignment, n);
    }

    void* aligned_alloc (size_t alignment, size_t n)
    {
        if (Counters::armed)
            ++Counters::allocations;
        return __libc_memalign (alignment, n);
    }

    void* valloc (size_t n)
    {
        if (Counters::armed)
            ++Counters::allocations;
        return __libc_valloc (n);
    }

    void* pvalloc (size_t n)
    {
        if (Counters::armed)
            ++Counters::allocations;
        return __libc_pvalloc (n);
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
#pragma GCC visibility pop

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
    // The counters themselves must see an allocation and a lock, and the
    // aligned allocators must be the ones a shared library's call reaches.
    {
        Armed armed;
        auto* probe = new int (1);
        delete probe;
        using Aligned = void* (*) (size_t, size_t);
        using Paged = void* (*) (size_t);
        for (const char* name : { "memalign", "aligned_alloc" })
            std::free (reinterpret_cast<Aligned> (dlsym (RTLD_DEFAULT, name)) (64, 64));
        for (const char* name : { "valloc", "pvalloc" })
            std::free (reinterpret_cast<Paged> (dlsym (RTLD_DEFAULT, name)) (64));
        std::mutex m;
        m.lock();
        m.unlock();
    }
    ASSERT_EQ (Counters::allocations.load(), 5);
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
            processor.setSoloBand (block % 100 == 0 ? static_cast<int> (unit (rng) * numBands) : -1);
        // An editor opens and closes between blocks, as the message thread may.
        if (block % 40 == 5)
            processor.editorOpened();
        if (block % 40 == 30)
            processor.editorClosed();

        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, unit (rng) - 0.5f);
        // Now and then a burst of NaN, infinity or overflow in the main or
        // the side-chain input, so that every mending path runs too.
        if (block % 20 == 7)
        {
            const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3.0e38f };
            for (int i = 0; i < 40; ++i)
                buffer.setSample ((block / 20) % 4, i, bad[(block / 20) % 3]);
        }

        const int n = block % 3 == 0 ? 512 : 1 + static_cast<int> (unit (rng) * 511);
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 4, 0, n);
        Armed armed;
        processor.processBlock (part, midi);
        if (block % 100 == 99)
            processor.reset();
    }
    EXPECT_EQ (Counters::allocations.load(), 0);
    EXPECT_EQ (Counters::locks.load(), 0);
#endif
}

// The FFT paths on their own, each resolution long enough for several
// analyses of both analysers, with a band moving so that the linear-phase
// kernel is redesigned on the audio thread as well.
TEST (RealtimeSafety, LinearPhaseAndBothAnalysersNeitherAllocateNorLockAtEveryResolution)
{
#if ! QUORVEL_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "the sanitizer owns the allocator in this build";
#else
    TestProcessor t (48000.0, 512);
    t.processor->editorOpened(); // the analysers run only while an editor is open
    t.set (ParamIDs::processingMode, 2.0f);
    t.set (ParamIDs::analyzerPre, 1.0f);
    t.set (ParamIDs::analyzerPost, 1.0f);
    t.setBand (0, "enabled", 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (7);

    for (int resolution = 0; resolution < 4; ++resolution)
    {
        t.set (ParamIDs::analyzerRes, float (resolution));
        Counters::allocations = 0;
        Counters::locks = 0;
        for (int block = 0; block < 48; ++block)
        {
            if (block % 16 == 0)
                t.setBand (0, "gain", float (block / 4 - 6));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);
            Armed armed;
            t.processor->processBlock (buffer, midi);
        }
        EXPECT_EQ (Counters::allocations.load(), 0) << "resolution " << resolution;
        EXPECT_EQ (Counters::locks.load(), 0) << "resolution " << resolution;
    }
#endif
}

#if QUORVEL_COUNTS_ALLOCATIONS
namespace
{
// Allocations made by the transforms the product runs: the analyser's
// forward ones at every size, and the Linear Phase engine's pair, where the
// round trip of an impulse is checked on the way.
long allocationsOfAnalyserTransform (int order)
{
    PackedRealFft fft (order);
    std::fill_n (fft.signal(), 1 << order, 0.0f);
    Counters::allocations = 0;
    {
        Armed armed;
        fft.forward();
    }
    return Counters::allocations.load();
}

long allocationsOfLinearPhaseTransforms()
{
    RealFft fft (LinearPhaseEngine::fftOrder);
    float* data = fft.signal();
    std::fill_n (data, LinearPhaseEngine::fftSize, 0.0f);
    data[3] = 1.0f;
    Counters::allocations = 0;
    {
        Armed armed;
        fft.forward();
        fft.inverse();
    }
    EXPECT_NEAR (data[3] * fft.inverseScale(), 1.0f, 1.0e-6f);
    EXPECT_NEAR (data[4] * fft.inverseScale(), 0.0f, 1.0e-6f);
    return Counters::allocations.load();
}

long allocationsOfTransformsRun()
{
    long total = allocationsOfLinearPhaseTransforms();
    for (int order = 10; order <= 13; ++order)
        total += allocationsOfAnalyserTransform (order);
    return total;
}
} // namespace
#endif

TEST (RealtimeSafety, FftsAllocateNothingInTheTransformsRun)
{
#if ! QUORVEL_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "the sanitizer owns the allocator in this build";
#else
    EXPECT_EQ (allocationsOfTransformsRun(), 0);

#if QUORVEL_USE_FFTW
    // Without the compiled-in wisdom (FFTW refuses it from another build or
    // CPU) the plans are made afresh, and must not allocate either. A quick
    // plan with buffering allowed, as juce::dsp::FFT makes, shows what the
    // counter catches.
    fftwf_forget_wisdom();
    EXPECT_EQ (allocationsOfTransformsRun(), 0) << "without wisdom";

    std::vector<float> data (2 * 8192, 0.0f);
    auto* complex = reinterpret_cast<fftwf_complex*> (data.data());
    auto* buffered = fftwf_plan_dft_r2c_1d (8192, data.data(), complex, FFTW_ESTIMATE | FFTW_UNALIGNED);
    Counters::allocations = 0;
    {
        Armed armed;
        fftwf_execute_dft_r2c (buffered, data.data(), complex);
    }
    fftwf_destroy_plan (buffered);
    EXPECT_GT (Counters::allocations.load(), 0);
    fftwf_import_wisdom_from_string (compiledFftWisdom());
#endif
#endif
}
