/*
 * Takes the bundle path from the first argument left once GoogleTest has removed its own flags,
 * then runs the tests.
 */
#include "HostFixture.h"

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: quorvel_host_test <path to QUORVEL EQ.vst3>\n");
        return 2;
    }
    HostedPlugin::bundlePath() = juce::File (juce::String (argv[1])).getFullPathName();
    return RUN_ALL_TESTS();
}
