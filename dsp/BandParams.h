#pragma once

#include "dsp/DspTypes.h"

// The plain snapshot of one band's 23 parameters as the DSP uses them.
// Units: Hz, dB, ms; satMix is a fraction 0..1. Defaults are those of a
// freshly prepared band.
struct BandParams
{
    FilterType type = FilterType::Bell;
    double freq = 1000.0;
    double gain = 0.0;
    double q = 1.0;
    int slope = 5;
    Placement placement = Placement::Stereo;
    bool enabled = true;
    DynamicMode dynMode = DynamicMode::Off;
    double dynRange = 0.0;
    double dynThresh = -24.0;
    double dynAttack = 10.0;
    double dynRelease = 100.0;
    bool dynExtSc = false;
    bool scFilter = false;
    double scLow = 20.0;
    double scHigh = 20000.0;
    bool gainQ = false;
    bool analog = false;
    double analogAtten = 0.0;
    bool sat = false;
    double satDrive = 0.0;
    double satMix = 0.0;
    SaturationStyle satStyle = SaturationStyle::Tape;

    bool operator== (const BandParams&) const = default;
};
