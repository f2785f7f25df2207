#include "dsp/SpectrumAnalyzer.h"

// STUB: the analyser lands with the spectrum scope.
struct SpectrumAnalyzer::Impl
{
    double sampleRate = 48000.0;
    std::array<Display, 2> displays {};
    std::array<TripleBuffer<Display>, 2> published;
};

SpectrumAnalyzer::SpectrumAnalyzer() : impl (std::make_unique<Impl>()) { clearDisplay(); }
SpectrumAnalyzer::~SpectrumAnalyzer() = default;

void SpectrumAnalyzer::prepare (double fs)
{
    impl->sampleRate = fs;
    clearDisplay();
}
void SpectrumAnalyzer::setOptions (int, int, bool, float) noexcept {}
void SpectrumAnalyzer::clearDisplay() noexcept
{
    for (auto& d : impl->displays)
        d.fill (-120.0f);
}
void SpectrumAnalyzer::push (const float*, const float*, int, int) noexcept {}
const SpectrumAnalyzer::Display& SpectrumAnalyzer::display (int channel) const noexcept { return impl->displays[channel == 0 ? 0u : 1u]; }
const SpectrumAnalyzer::Display& SpectrumAnalyzer::readPublished (int channel) noexcept { return impl->published[channel == 0 ? 0u : 1u].read(); }
double SpectrumAnalyzer::getSampleRate() const noexcept { return impl->sampleRate; }
