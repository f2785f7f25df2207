#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

// The page's compiled-in assets as the browser view requests them.
std::optional<juce::WebBrowserComponent::Resource> serveResource (const juce::String& path);

// MIME type by the first case-insensitive suffix match.
juce::String mimeTypeFor (const juce::String& path);
