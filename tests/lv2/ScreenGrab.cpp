// quorvel_screen_grab OUT.png X Y WIDTH HEIGHT: saves a rectangle of the X
// screen and prints how much of it is the dark console's background and how
// many colours it shows, for tests that look at a window from outside.
#include "tests/e2e/ScreenCapture.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>
#include <set>

int main (int argc, char* argv[])
{
    if (argc != 6)
    {
        std::cerr << "usage: quorvel_screen_grab OUT.png X Y WIDTH HEIGHT\n";
        return 2;
    }
    const auto pixels = captureScreen (std::atoi (argv[2]), std::atoi (argv[3]), std::atoi (argv[4]), std::atoi (argv[5]));
    if (pixels.argb.empty())
    {
        std::cerr << "could not read the screen\n";
        return 1;
    }
    juce::Image image (juce::Image::ARGB, pixels.width, pixels.height, false);
    std::set<std::uint32_t> colours;
    size_t background = 0;
    const auto consoleBackground = juce::Colour (0xff0b1511);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto colour = juce::Colour (pixels.argb[static_cast<size_t> (y * pixels.width + x)]);
            colours.insert (colour.getARGB());
            // The scan lines and the vignette darken the background a little.
            const auto near = std::abs (colour.getRed() - consoleBackground.getRed()) < 12
                              && std::abs (colour.getGreen() - consoleBackground.getGreen()) < 12
                              && std::abs (colour.getBlue() - consoleBackground.getBlue()) < 12;
            background += near ? 1 : 0;
            image.setPixelAt (x, y, colour);
        }
    juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
    {
        std::cerr << "could not write " << argv[1] << "\n";
        return 1;
    }
    std::cout << "colours " << colours.size() << " background " << (100 * background / pixels.argb.size()) << "\n";
    return 0;
}
