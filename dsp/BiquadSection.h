#pragma once

#include "dsp/SectionStep.h"

#include <cmath>

// One second-order section, transposed direct form II, double precision.
// b*/a* are the coefficients in use (a0 = 1), tb*/ta* the targets that the
// design functions write; a new section is the identity.
struct BiquadSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double tb0 = 1.0, tb1 = 0.0, tb2 = 0.0, ta1 = 0.0, ta2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    // Memory beyond this (some +400 dBFS) comes only from an overflow
    // upstream, and would ring out as infinities in single precision for
    // seconds: it counts as broken, as NaN and infinity do.
    static constexpr double memoryLimit = 1.0e20;
    bool hasSoundState() const noexcept { return std::abs (s1) + std::abs (s2) <= memoryLimit; }

    double process (double x) noexcept { return sectionStep (x, b0, b1, b2, a1, a2, s1, s2); }

    void snapToTarget() noexcept
    {
        b0 = tb0;
        b1 = tb1;
        b2 = tb2;
        a1 = ta1;
        a2 = ta2;
    }

    // One step of the per-sample glide: every in-use coefficient moves the
    // fraction factor of its remaining distance; the factor is single precision.
    void glide (float factor) noexcept
    {
        const auto g = static_cast<double> (factor);
        b0 = glideStep (b0, tb0, g);
        b1 = glideStep (b1, tb1, g);
        b2 = glideStep (b2, tb2, g);
        a1 = glideStep (a1, ta1, g);
        a2 = glideStep (a2, ta2, g);
    }

    // In-use and target coefficients of other; the state stays.
    void copyCoefficientsFrom (const BiquadSection& other) noexcept
    {
        b0 = other.b0;
        b1 = other.b1;
        b2 = other.b2;
        a1 = other.a1;
        a2 = other.a2;
        tb0 = other.tb0;
        tb1 = other.tb1;
        tb2 = other.tb2;
        ta1 = other.ta1;
        ta2 = other.ta2;
    }

    void clearState() noexcept { s1 = s2 = 0.0; }

    bool isSettled() const noexcept { return b0 == tb0 && b1 == tb1 && b2 == tb2 && a1 == ta1 && a2 == ta2; }
};
