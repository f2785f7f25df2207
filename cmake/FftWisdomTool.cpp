// Build-time tool: measures FFTW plans for the transforms the product runs
// and writes them, as FFTW wisdom, into a C++ source file.
//   quorvel_fft_wisdom OUTPUT.cpp
// The problems and flags are exactly the ones dsp/RealFft and
// dsp/PackedRealFft plan: out of place between buffers from fftwf_alloc and
// unbuffered; forward complex transforms at half of every analyser size
// (orders 9 to 12), and r2c and c2r at the FIR engine's size (order 13).
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// FFTW allocates through memalign and malloc. Some solvers allocate a buffer
// on every run even without FFTW_NO_BUFFERING's buffered ones (those whose
// buffer outgrows FFTW's 64 KiB stack limit), and such a plan would allocate
// on the audio thread: the tool counts what a plan allocates while it runs.
namespace
{
struct RunAllocations
{
    static bool counting;
    static long count;
};
bool RunAllocations::counting = false;
long RunAllocations::count = 0;
} // namespace

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t n)
    {
        RunAllocations::count += RunAllocations::counting ? 1 : 0;
        return __libc_malloc (n);
    }

    void* memalign (size_t alignment, size_t n)
    {
        RunAllocations::count += RunAllocations::counting ? 1 : 0;
        return __libc_memalign (alignment, n);
    }
}

namespace
{
constexpr int maxOrder = 13;
constexpr int attempts = 3;
constexpr int timingRounds = 9;

enum class Kind
{
    complexForward,
    realForward,
    realInverse
};

struct Problem
{
    int order;
    Kind kind;
};

// Smaller first: a later import wins where two plans share a sub-problem,
// and the 8192-point pair matters most.
constexpr Problem problems[] = { { 9, Kind::complexForward },  { 10, Kind::complexForward }, { 11, Kind::complexForward },
                                 { 12, Kind::complexForward }, { 13, Kind::realForward },    { 13, Kind::realInverse } };

struct Buffer
{
    static constexpr size_t numBins = (size_t (1) << (maxOrder - 1)) + 1;
    std::unique_ptr<float, decltype (&fftwf_free)> signal { fftwf_alloc_real (size_t (1) << maxOrder), &fftwf_free };
    std::unique_ptr<fftwf_complex, decltype (&fftwf_free)> spectrum { fftwf_alloc_complex (numBins), &fftwf_free };
    fftwf_complex* complex() const noexcept { return spectrum.get(); }
    float* real() const noexcept { return signal.get(); }
    void clear() const noexcept
    {
        std::memset (signal.get(), 0, sizeof (float) << maxOrder);
        std::memset (spectrum.get(), 0, sizeof (fftwf_complex) * numBins);
    }
};

fftwf_plan makePlan (const Problem& p, const Buffer& buffer, unsigned rigour)
{
    const unsigned flags = rigour | FFTW_NO_BUFFERING;
    const int n = 1 << p.order;
    switch (p.kind)
    {
        case Kind::complexForward:
            return fftwf_plan_dft_1d (n, reinterpret_cast<fftwf_complex*> (buffer.real()), buffer.complex(), FFTW_FORWARD, flags);
        case Kind::realForward: return fftwf_plan_dft_r2c_1d (n, buffer.real(), buffer.complex(), flags);
        case Kind::realInverse: break;
    }
    return fftwf_plan_dft_c2r_1d (n, buffer.complex(), buffer.real(), flags);
}

const char* kindName (Kind kind) { return kind == Kind::complexForward ? "c2c" : kind == Kind::realForward ? "r2c" : "c2r"; }

// One timed round of about 5 ms on zeros (no denormals), in µs per run; the
// plan is destroyed afterwards. No plan, or one that allocates as it runs,
// counts as never fast.
double microsecondsPerRun (fftwf_plan plan, const Problem& p, const Buffer& buffer)
{
    if (plan == nullptr)
        return std::numeric_limits<double>::max();
    buffer.clear();
    const int runs = (1 << 22) >> p.order;
    RunAllocations::count = 0;
    RunAllocations::counting = true;
    const auto start = std::chrono::steady_clock::now();
    for (int run = 0; run < runs; ++run)
        fftwf_execute (plan);
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    RunAllocations::counting = false;
    fftwf_destroy_plan (plan);
    return RunAllocations::count == 0 ? elapsed.count() / runs : std::numeric_limits<double>::max();
}

std::string exportWisdom()
{
    const std::unique_ptr<char, decltype (&std::free)> text (fftwf_export_wisdom_to_string(), &std::free);
    return text != nullptr ? std::string (text.get()) : std::string();
}

// FFTW_MEASURE on a busy machine picks different plans from run to run, some
// slower than its own estimate: measure afresh a few times and keep the
// wisdom of the plan that runs fastest. The candidates (and the estimate, for
// the log) are timed in turns, so that a slow spell of the machine falls on
// all of them alike.
std::string bestWisdom (const Problem& p, const Buffer& buffer)
{
    std::vector<std::string> candidates { std::string() };
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        fftwf_forget_wisdom();
        const auto plan = makePlan (p, buffer, FFTW_MEASURE);
        if (plan == nullptr)
            return {};
        fftwf_destroy_plan (plan);
        candidates.push_back (exportWisdom());
    }

    std::vector<double> fastest (candidates.size(), std::numeric_limits<double>::max());
    for (int round = 0; round < timingRounds; ++round)
        for (size_t c = 0; c < candidates.size(); ++c)
        {
            fftwf_forget_wisdom();
            fftwf_import_wisdom_from_string (candidates[c].c_str());
            const unsigned rigour = c == 0 ? FFTW_ESTIMATE : FFTW_MEASURE | FFTW_WISDOM_ONLY;
            fastest[c] = std::min (fastest[c], microsecondsPerRun (makePlan (p, buffer, rigour), p, buffer));
        }

    constexpr double unusable = std::numeric_limits<double>::max();
    const auto show = [] (double us) { us < unusable ? std::printf (" %.2f us", us) : std::printf (" allocates"); };
    const auto best = size_t (std::min_element (fastest.begin() + 1, fastest.end()) - fastest.begin());
    std::printf ("FFTW %s %d: estimate", kindName (p.kind), 1 << p.order);
    show (fastest[0]);
    std::printf (", measured");
    for (size_t c = 1; c < candidates.size(); ++c)
        show (fastest[c]);
    if (fastest[best] == unusable)
    {
        std::printf (", keeping none\n");
        return {};
    }
    std::printf (", keeping %.2f us\n", fastest[best]);
    return candidates[best];
}

bool writeSource (const std::string& path, const std::string& wisdom)
{
    // Written aside and renamed, so that an interrupted build leaves no half file.
    const std::string partial = path + ".part";
    {
        std::ofstream out (partial, std::ios::trunc);
        out << "// Generated at build time by cmake/FftWisdomTool.cpp: FFTW plans measured\n"
               "// on the build machine for the transforms dsp/RealFft runs.\n"
               "#include \"dsp/FftWisdom.h\"\n\n"
               "const char* compiledFftWisdom() noexcept\n{\n    return R\"wisdom("
            << wisdom << ")wisdom\";\n}\n";
        if (! out)
            return false;
    }
    return std::rename (partial.c_str(), path.c_str()) == 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 2;
    }

    const Buffer buffer;
    std::vector<std::string> wisdoms;
    for (const auto& p : problems)
        wisdoms.push_back (bestWisdom (p, buffer));

    fftwf_forget_wisdom();
    for (const auto& w : wisdoms)
        if (! w.empty() && fftwf_import_wisdom_from_string (w.c_str()) == 0)
        {
            std::fprintf (stderr, "%s: FFTW could not plan the transforms\n", argv[0]);
            return 1;
        }

    if (! writeSource (argv[1], exportWisdom()))
    {
        std::fprintf (stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
