#pragma once

// Choice orders of the "type", "placement", "dynmode", "satstyle" and
// "processingMode" parameters.
enum class FilterType
{
    Bell,
    LowShelf,
    LowCut,
    HighShelf,
    HighCut,
    Notch,
    BandPass,
    TiltShelf,
    FlatTilt,
    AllPass
};

enum class Placement
{
    Stereo,
    Left,
    Right,
    Mid,
    Side
};

enum class DynamicMode
{
    Off,
    Auto,
    Manual
};

enum class SaturationStyle
{
    Tape,
    Tube,
    Fold
};

enum class ProcessingMode
{
    ZeroLatency,
    NaturalPhase,
    LinearPhase
};

constexpr int numBands = 24;
