/*
 * Checks how a render's output format is picked from the input's and how float samples become
 * integer steps. outputBitsFor maps a bit depth and a float flag to one of three output formats,
 * and quantise writes fixed-point values aligned to the top of a 32-bit int.
 */
#include "render/OutputFile.h"

#include <gtest/gtest.h>

using namespace Render;

TEST (RenderOutputFormat, DefaultsFollowTheInput)
{
    // The mapping is not one to one: 8-bit input widens to 16 bits, while 32-bit integers and
    // 64-bit floats both become 32-bit float.
    struct Case
    {
        int bits;
        bool isFloat;
        OutputBits expected;
    };
    const Case cases[] {
        { 8, false, OutputBits::int16 },    { 16, false, OutputBits::int16 },  { 24, false, OutputBits::int24 },
        { 32, false, OutputBits::float32 }, { 32, true, OutputBits::float32 }, { 64, true, OutputBits::float32 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (outputBitsFor (c.bits, c.isFloat), c.expected) << c.bits << (c.isFloat ? " float" : " int");
}

TEST (RenderOutputFormat, QuantisesToTheNearestStepAndClips)
{
    // Left-justified steps of a 16-bit and a 24-bit format.
    struct Case
    {
        float sample;
        int bits, step;
    };
    const Case cases[] {
        { 0.0f, 16, 0 },
        { 1.0f / 32768.0f, 16, 1 },
        { 0.49f / 32768.0f, 16, 0 },
        { 0.51f / 32768.0f, 16, 1 },
        { -0.51f / 32768.0f, 16, -1 },
        { 0.5f, 16, 16384 },
        { 1.0f, 16, 32767 },
        { 2.0f, 16, 32767 },
        { -1.0f, 16, -32768 },
        { -3.0f, 16, -32768 },
        { 1.0f, 24, 8388607 },
        { -1.0f, 24, -8388608 },
        { 1.0f / 8388608.0f, 24, 1 },
    };
    for (const auto& c : cases)
    {
        // Starts from a value that is not zero, so the case expecting 0 fails if quantise writes
        // nothing.
        int out = 12345;
        quantise (&c.sample, &out, 1, c.bits);
        // Shifting down recovers the step: 0.5 at 16 bits is 16384 in the upper half. The bits
        // below, 255 as a mask at 24 bits, must be clear.
        EXPECT_EQ (out >> (32 - c.bits), c.step) << c.sample << " at " << c.bits << " bits";
        EXPECT_EQ (out & ((1 << (32 - c.bits)) - 1), 0);
    }
}
