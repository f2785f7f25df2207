// Build-time tool: measures FFTW plans for the real transforms the product
// runs and writes them, as FFTW wisdom, into a C++ source file.
//   quorvel_fft_wisdom OUTPUT.cpp
// The problems are the ones juce::dsp::FFT plans on FFTW: in place and
// unaligned, r2c at every analyser size (orders 10 to 13) and c2r at the FIR
// engine's size (order 13). FFTW hashes a problem with its pointers'
// alignment modulo 16 bytes, which any malloc'd buffer shares with this one.
#include <fftw3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace
{
constexpr int minOrder = 10, maxOrder = 13;
constexpr unsigned planFlags = FFTW_MEASURE | FFTW_UNALIGNED;

bool measure (fftwf_plan plan)
{
    if (plan == nullptr)
        return false;
    fftwf_destroy_plan (plan);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 2;
    }

    const std::unique_ptr<fftwf_complex, decltype (&fftwf_free)> buffer (fftwf_alloc_complex (size_t (1) << maxOrder), &fftwf_free);
    auto* complex = buffer.get();
    auto* real = reinterpret_cast<float*> (complex);

    bool planned = true;
    for (int order = minOrder; order <= maxOrder; ++order)
        planned = planned && measure (fftwf_plan_dft_r2c_1d (1 << order, real, complex, planFlags));
    planned = planned && measure (fftwf_plan_dft_c2r_1d (1 << maxOrder, complex, real, planFlags));

    const std::unique_ptr<char, decltype (&std::free)> wisdom (planned ? fftwf_export_wisdom_to_string() : nullptr, &std::free);
    if (wisdom == nullptr)
    {
        std::fprintf (stderr, "%s: FFTW could not plan the transforms\n", argv[0]);
        return 1;
    }

    // Written aside and renamed, so that an interrupted build leaves no half file.
    const std::string path = argv[1], partial = path + ".part";
    {
        std::ofstream out (partial, std::ios::trunc);
        out << "// Generated at build time by cmake/FftWisdomTool.cpp: FFTW plans measured\n"
               "// on the build machine for the transforms juce::dsp::FFT runs.\n"
               "#include \"dsp/FftPlans.h\"\n\n"
               "const char* compiledFftWisdom() noexcept\n{\n    return R\"wisdom("
            << wisdom.get() << ")wisdom\";\n}\n";
        if (! out)
        {
            std::fprintf (stderr, "%s: cannot write %s\n", argv[0], partial.c_str());
            return 1;
        }
    }
    if (std::rename (partial.c_str(), path.c_str()) != 0)
    {
        std::fprintf (stderr, "%s: cannot write %s\n", argv[0], path.c_str());
        return 1;
    }
    return 0;
}
