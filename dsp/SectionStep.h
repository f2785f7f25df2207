#pragma once

// The arithmetic of one second-order section in transposed direct form II,
// for every path that runs one: V is double, or a vector of doubles
// (StereoPair, DoubleQuad) whose operators work lane by lane. Each path
// instantiates these, so all of them run the same operations in the same
// order and a section gives the same bits whichever path runs it.
//
// always_inline: inside a function built for a wider instruction set the
// vector operators are inlined only if these are.

// One sample x through the section; s1 and s2 are its memory.
template <typename V>
[[gnu::always_inline]] inline V sectionStep (V x, V b0, V b1, V b2, V a1, V a2, V& s1, V& s2) noexcept
{
    const V y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
}

// One step of a coefficient's glide toward its target: it moves the
// fraction factor of the remaining way. A coefficient that has arrived
// stays exactly where it is.
template <typename V>
[[gnu::always_inline]] inline V glideStep (V coefficient, V target, V factor) noexcept
{
    return coefficient + (target - coefficient) * factor;
}
