#pragma once

// Choice orders of the "type", "placement", "dynmode" and "satstyle" parameters.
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

constexpr int numBands = 24;
