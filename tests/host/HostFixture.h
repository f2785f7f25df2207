/*
 * Locates the VST3 bundle and makes instances of it through JUCE's hosting classes, so that tests
 * drive the plug-in as a host would. The path must be stored through bundlePath() before anything
 * is described or created; create() scans the bundle again on each call and opens the type found.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in bundle as a host sees it; the bundle path comes from the
// command line.
struct HostedPlugin
{
    static juce::String& bundlePath()
    {
        static juce::String path;
        return path;
    }

    static juce::AudioPluginFormatManager& formats()
    {
        static juce::AudioPluginFormatManager manager;
        if (manager.getNumFormats() == 0)
            manager.addFormat (new juce::VST3PluginFormat());
        return manager;
    }

    static juce::PluginDescription describe()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (found, bundlePath());
        EXPECT_EQ (found.size(), 1);
        // A count other than one is recorded as a test failure without stopping, and an empty scan
        // yields a blank description.
        return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
    }

    static std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = formats().createPluginInstance (describe(), sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // Lets the plug-in's asynchronous updates reach the host.
    static void pumpMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }
};
