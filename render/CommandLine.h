#pragma once

#include "render/Failure.h"
#include "render/RenderOptions.h"

namespace Render
{
// Reads the program's arguments (without the program name). Anything that
// does not fit is a usage failure naming the argument.
Outcome<RenderOptions> parseCommandLine (const juce::StringArray& arguments);

// The text --help prints.
juce::String usageText();
} // namespace Render
