#pragma once

#include <cstdint>
#include <vector>

// The X server's screen contents in a rectangle, as 0xAARRGGBB pixels. Kept
// apart from JUCE's headers, which clash with Xlib's names.
struct ScreenPixels
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
};

ScreenPixels captureScreen (int x, int y, int width, int height);
