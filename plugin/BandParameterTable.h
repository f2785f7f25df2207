#pragma once

#include "dsp/BandParams.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <type_traits>
#include <utility>

// The 23 parameters of a band in creation order. Each row says how the
// parameter is created (suffix, name, kind, range, default, label) and how
// its plain value becomes a field of BandParams; the layout, the audio
// thread's reads and the editor's listened identifiers are all made from it.
// The texts are the framework's: a float with as many decimals as its step
// needs, a bool "On" or "Off", a choice its text.
enum class BandParameter
{
    enabled,
    type,
    freq,
    gain,
    q,
    slope,
    placement,
    dynMode,
    dynRange,
    dynThresh,
    dynAttack,
    dynRelease,
    dynExtSc,
    scFilter,
    scLow,
    scHigh,
    gainQ,
    analog,
    analogAtten,
    sat,
    satDrive,
    satMix,
    satStyle
};

struct BandParameterRow
{
    enum class Kind
    {
        floating,
        boolean,
        choice
    };

    BandParameter which;
    const char* suffix;
    // Follows "Band <number> " in the display name.
    const char* name;
    Kind kind;
    // The plain range, its step and skew; bools and choices have the
    // framework's, 0 to 1 or to the last index in steps of 1.
    float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f;
    // Choices only, in index order.
    std::span<const char* const> choices {};
    // Plain: a bool's is 0 or 1, a choice's its index.
    float defaultValue = 0.0f;
    const char* label = "";
    // Stores the plain value in its field of BandParams, in the DSP's unit.
    using Reader = void (*) (BandParams&, float plain) noexcept;
    Reader read = nullptr;
};

namespace BandParameterRows
{
inline constexpr std::array<const char*, 10> types { "Bell",  "Low Shelf", "Low Cut",    "High Shelf", "High Cut",
                                                     "Notch", "Band Pass", "Tilt Shelf", "Flat Tilt",  "All Pass" };
inline constexpr std::array<const char*, 16> slopes { "0",  "1.5", "3",  "4.5", "6",  "12", "18", "24",
                                                      "30", "36",  "42", "48",  "60", "72", "96", "Brickwall" };
inline constexpr std::array<const char*, 5> placements { "Stereo", "Left", "Right", "Mid", "Side" };
inline constexpr std::array<const char*, 3> dynamicModes { "Off", "Auto", "Manual" };
inline constexpr std::array<const char*, 3> saturationStyles { "Tape", "Tube", "Fold" };

template <auto field>
using FieldType = std::remove_reference_t<decltype (std::declval<BandParams&>().*field)>;

// A float in its unit, as is.
template <auto field>
void readPlain (BandParams& b, float plain) noexcept
{
    b.*field = static_cast<double> (plain);
}

// A percentage, as a fraction.
template <auto field>
void readPercent (BandParams& b, float plain) noexcept
{
    b.*field = static_cast<double> (plain) * 0.01;
}

// On above one half.
template <auto field>
void readOn (BandParams& b, float plain) noexcept
{
    b.*field = plain > 0.5f;
}

// The index truncated toward zero and kept inside the list.
template <auto field, const auto& choices>
void readIndex (BandParams& b, float plain) noexcept
{
    b.*field = static_cast<FieldType<field>> (std::clamp (static_cast<int> (plain), 0, static_cast<int> (choices.size()) - 1));
}

constexpr BandParameterRow floatRow (BandParameter which, const char* suffix, const char* name, float start, float end, float interval,
                                     float skew, float defaultValue, const char* label, BandParameterRow::Reader read)
{
    return { .which = which,
             .suffix = suffix,
             .name = name,
             .kind = BandParameterRow::Kind::floating,
             .start = start,
             .end = end,
             .interval = interval,
             .skew = skew,
             .defaultValue = defaultValue,
             .label = label,
             .read = read };
}

constexpr BandParameterRow boolRow (BandParameter which, const char* suffix, const char* name, bool defaultValue,
                                    BandParameterRow::Reader read)
{
    return { .which = which,
             .suffix = suffix,
             .name = name,
             .kind = BandParameterRow::Kind::boolean,
             .interval = 1.0f,
             .defaultValue = defaultValue ? 1.0f : 0.0f,
             .read = read };
}

constexpr BandParameterRow choiceRow (BandParameter which, const char* suffix, const char* name, std::span<const char* const> choices,
                                      int defaultIndex, BandParameterRow::Reader read)
{
    return { .which = which,
             .suffix = suffix,
             .name = name,
             .kind = BandParameterRow::Kind::choice,
             .end = static_cast<float> (choices.size() - 1),
             .interval = 1.0f,
             .choices = choices,
             .defaultValue = static_cast<float> (defaultIndex),
             .read = read };
}

using P = BandParameter;
using B = BandParams;

// clang-format off
inline constexpr std::array<BandParameterRow, 23> table {
    boolRow   (P::enabled,     "enabled",    "On",                                          false,   readOn<&B::enabled>),
    choiceRow (P::type,        "type",       "Type",      types,                            0,       readIndex<&B::type, types>),
    floatRow  (P::freq,        "freq",       "Freq",         20.0f, 20000.0f, 0.01f,  0.25f, 1000.0f,  "Hz", readPlain<&B::freq>),
    floatRow  (P::gain,        "gain",       "Gain",        -24.0f,    24.0f, 0.01f,  1.0f,     0.0f,  "dB", readPlain<&B::gain>),
    floatRow  (P::q,           "q",          "Q",            0.05f,    30.0f, 0.001f, 0.4f,     1.0f,  "",   readPlain<&B::q>),
    choiceRow (P::slope,       "slope",      "Slope",     slopes,                           5,       readIndex<&B::slope, slopes>),
    choiceRow (P::placement,   "placement",  "Place",     placements,                       0,       readIndex<&B::placement, placements>),
    choiceRow (P::dynMode,     "dynmode",    "Dyn",       dynamicModes,                     0,       readIndex<&B::dynMode, dynamicModes>),
    floatRow  (P::dynRange,    "dynrange",   "Dyn Range",   -24.0f,    24.0f, 0.01f,  1.0f,     0.0f,  "dB", readPlain<&B::dynRange>),
    floatRow  (P::dynThresh,   "dynthresh",  "Dyn Thresh",  -60.0f,     0.0f, 0.1f,   1.0f,   -24.0f,  "dB", readPlain<&B::dynThresh>),
    floatRow  (P::dynAttack,   "dynattack",  "Dyn Attack",    0.1f,   300.0f, 0.01f,  0.4f,    10.0f,  "ms", readPlain<&B::dynAttack>),
    floatRow  (P::dynRelease,  "dynrelease", "Dyn Release",   1.0f,  2000.0f, 0.1f,   0.4f,   100.0f,  "ms", readPlain<&B::dynRelease>),
    boolRow   (P::dynExtSc,    "dynextsc",   "Ext SC",                                      false,   readOn<&B::dynExtSc>),
    boolRow   (P::scFilter,    "scfilter",   "SC Filter",                                   false,   readOn<&B::scFilter>),
    floatRow  (P::scLow,       "scflo",      "SC Low",       20.0f, 20000.0f, 0.1f,   0.4f,    20.0f,  "Hz", readPlain<&B::scLow>),
    floatRow  (P::scHigh,      "scfhi",      "SC High",      20.0f, 20000.0f, 0.1f,   0.4f, 20000.0f,  "Hz", readPlain<&B::scHigh>),
    boolRow   (P::gainQ,       "gainq",      "Gain-Q",                                      false,   readOn<&B::gainQ>),
    boolRow   (P::analog,      "analog",     "Analog",                                      false,   readOn<&B::analog>),
    floatRow  (P::analogAtten, "anatten",    "Analog Atten",  0.0f,    24.0f, 0.01f,  1.0f,     0.0f,  "dB", readPlain<&B::analogAtten>),
    boolRow   (P::sat,         "sat",        "Saturation",                                  false,   readOn<&B::sat>),
    floatRow  (P::satDrive,    "satdrive",   "Sat Drive",     0.0f,    24.0f, 0.01f,  1.0f,     0.0f,  "dB", readPlain<&B::satDrive>),
    floatRow  (P::satMix,      "satmix",     "Sat Mix",       0.0f,   100.0f, 0.1f,   1.0f,     0.0f,  "%",  readPercent<&B::satMix>),
    choiceRow (P::satStyle,    "satstyle",   "Sat Style", saturationStyles,                 0,       readIndex<&B::satStyle, saturationStyles>),
};
// clang-format on

static_assert (
    []
    {
        for (std::size_t j = 0; j < table.size(); ++j)
            if (static_cast<std::size_t> (table[j].which) != j)
                return false;
        return true;
    }(),
    "each row sits at the position of its BandParameter");
} // namespace BandParameterRows

inline constexpr const auto& bandParameterTable = BandParameterRows::table;

constexpr const BandParameterRow& bandParameterRow (BandParameter which) noexcept
{
    return bandParameterTable[static_cast<std::size_t> (which)];
}
