// The editor end to end: the processor runs blocks on a timer, the editor
// shows the compiled-in page in a real web view, and the test talks to the
// page through its bridge: it waits for "uiReady", checks that the page's
// engine object received a state and a telemetry, sends a "param" from the
// page, sees the parameter change and the page receive it back, and saves a
// screenshot. Everything is closed through the message loop, never by a
// signal: the web view's child process must be told to quit.
#include "ScreenCapture.h"

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <iostream>
#include <memory>
#include <set>

namespace
{
// A state machine driven by the timer on the message thread. Each tick processes one block of
// noise and tries the current step; a step that is not met yet is tried again on the next tick
// until its deadline passes. The run ends in finish, which reports an empty string for success.
class Driver final : private juce::Timer
{
public:
    Driver (juce::File pngFile, std::function<void (const juce::String& failure)> onDone) :
        screenshotFile (std::move (pngFile)),
        done (std::move (onDone))
    {
        processor = std::make_unique<QuorvelEQAudioProcessor>();
        processor->prepareToPlay (48000.0, blockSize);
        editor.reset (dynamic_cast<QuorvelEQAudioProcessorEditor*> (processor->createEditorIfNeeded()));

        window = std::make_unique<juce::DocumentWindow> ("QUORVEL EQ", juce::Colours::black, 0);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        // The window takes the editor's size but does not own it; the unique_ptr does, and
        // closeEditor relies on that.
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);

        // Kept for the first tick instead of being reported here, because done would otherwise run
        // before the owner has stored this object.
        if (editor->getWidth() != 1200 || editor->getHeight() != 940 || editor->isResizable())
            setupFailure = "the editor is not a fixed 1200 x 940";
        // The first step gets 90 s, since it includes starting the web view; later ones get 30 s
        // through next.
        begin ("uiReady", 90000);
        startTimer (20);
    }

    // The timer stops first so no tick meets a half-closed editor, and the editor goes before the
    // processor it refers to.
    ~Driver() override
    {
        stopTimer();
        closeEditor();
        processor.reset();
    }

private:
    enum class Step
    {
        waitReady,
        waitEngine,
        sendParam,
        waitParam,
        waitEcho,
        screenshot,
        closing
    };

    // 960 samples at 48000 Hz last 20 ms, the timer's interval, so the noise arrives at about
    // real-time pace.
    static constexpr int blockSize = 960;

    void begin (const char* what, int timeoutMs)
    {
        stepName = what;
        deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        std::cout << "[e2e] waiting for " << what << std::endl;
    }

    void timerCallback() override
    {
        if (setupFailure.isNotEmpty())
            return finish (setupFailure);
        // The noise gives the telemetry a signal to show. It stops once the editor is closed.
        if (editor != nullptr)
            processNoise();

        // The closing step has its own 500 ms wait and cannot time out.
        if (step != Step::closing && juce::Time::getMillisecondCounter() > deadline)
            return finish ("timed out waiting for " + stepName);

        switch (step)
        {
            case Step::waitReady:
                if (editor->getBridge().isPageReady())
                    next (Step::waitEngine, "a state with 24 bands and a telemetry with 512 values");
                break;

            case Step::waitEngine:
                // Until the page has its engine object the script returns an empty list, which
                // does not match, so the query is repeated. Parsing and printing the answer again
                // gives it JUCE's spacing for the comparison.
                query ("JSON.stringify(window.quorvel ? [window.quorvel.bands.length, window.quorvel.curve.length, "
                       "window.quorvel.spectrumPre.length, window.quorvel.spectrumPost.length] : [])",
                       [this] (const juce::var& result)
                       {
                           if (juce::JSON::toString (juce::JSON::parse (result.toString()), true) == "[24, 160, 512, 512]")
                               next (Step::sendParam, "the page's \"param\" to be sent");
                       });
                break;

            case Step::sendParam:
                // The trailing 'sent' is the script's value, which shows that the call before it
                // did not throw.
                query ("window.__JUCE__.backend.emitEvent('param', { id: 'b5_gain', value: 7.5 }); 'sent'",
                       [this] (const juce::var& result)
                       {
                           if (result.toString() == "sent")
                               next (Step::waitParam, "b5_gain to become 7.5 dB");
                       });
                break;

            case Step::waitParam:
                // Reads the processor's own value, so this passes only after the event has crossed
                // the bridge. The tolerance allows for rounding in the conversion to and from the
                // normalised range.
                if (std::abs (processor->parameters.getRawParameterValue ("b5_gain")->load() - 7.5f) < 1e-3f)
                    next (Step::waitEcho, "the page to show band 5 at 7.5 dB");
                break;

            case Step::waitEcho:
                // A missing gain gives the text "undefined", which reads as 0, so the step keeps
                // waiting.
                query ("String(window.quorvel.bands[5].gain)",
                       [this] (const juce::var& result)
                       {
                           if (std::abs (result.toString().getDoubleValue() - 7.5) < 1e-3)
                               next (Step::screenshot, "the screenshot");
                       });
                break;

            case Step::screenshot:
                // Tried once: a failed capture or write ends the run instead of being repeated.
                if (const auto failure = saveScreenshot(); failure.isNotEmpty())
                    return finish (failure);
                next (Step::closing, "the editor to close");
                closeEditor();
                // Taken after the editor is gone, so the 500 ms count from the teardown while the
                // message loop keeps running.
                closedAt = juce::Time::getMillisecondCounter();
                break;

            case Step::closing:
                // Let the web view's child process see its "quit" and go.
                if (juce::Time::getMillisecondCounter() - closedAt > 500)
                    finish ({});
                break;
        }
    }

    void next (Step nextStep, const char* what)
    {
        step = nextStep;
        begin (what, 30000);
    }

    void processNoise()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.25f * (random.nextFloat() - 0.5f));
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    // One script runs at a time. A call made while another is pending is dropped, and the timer
    // asks again on a later tick. The answer arrives later through the callback, not before this
    // returns.
    void query (const juce::String& script, std::function<void (const juce::var&)> onResult)
    {
        if (queryPending)
            return;

        queryPending = true;
        editor->getBrowser()->evaluateJavascript (script,
                                                  [this, onResult] (juce::WebBrowserComponent::EvaluationResult result)
                                                  {
                                                      queryPending = false;
                                                      // A script that failed gives no result, so onResult
                                                      // is not called; with queryPending cleared, the step
                                                      // can ask again.
                                                      if (const auto* value = result.getResult())
                                                          onResult (*value);
                                                  });
    }

    juce::String saveScreenshot()
    {
        // Captures the real screen because the web view is a native view that JUCE's own component
        // painting does not include. The window therefore has to be visible and uncovered.
        const auto area = editor->getScreenBounds();
        const auto pixels = captureScreen (area.getX(), area.getY(), area.getWidth(), area.getHeight());
        if (pixels.argb.empty())
            return "could not read the screen";

        juce::Image image (juce::Image::ARGB, pixels.width, pixels.height, false);
        std::set<std::uint32_t> colours;
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
            {
                // Pixels lie row by row without padding: in an image 1200 wide, x 5 in row 2 is at
                // 2405.
                const auto argb = pixels.argb[static_cast<size_t> (y * pixels.width + x)];
                colours.insert (argb);
                image.setPixelAt (x, y, juce::Colour (argb));
            }

        // FileOutputStream appends to an existing file, so an old image has to go first.
        screenshotFile.deleteFile();
        juce::FileOutputStream out (screenshotFile);
        juce::PNGImageFormat png;
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
            return "could not write " + screenshotFile.getFullPathName();

        std::cout << "[e2e] screenshot " << screenshotFile.getFullPathName() << ": " << pixels.width << " x " << pixels.height << ", "
                  << colours.size() << " colours" << std::endl;
        // A view that drew nothing leaves one flat colour.
        return colours.size() > 2 ? juce::String() : juce::String ("the window shows no page");
    }

    // The order matters: the window lets go of the editor, the processor is told to forget it, and
    // only then is it deleted. A second call finds both pointers empty and does nothing.
    void closeEditor()
    {
        if (window != nullptr)
            window->clearContentComponent();
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
        window.reset();
    }

    void finish (const juce::String& failure)
    {
        stopTimer();
        // After a success the closing step's wait has already followed closeEditor; a failure can
        // come from an earlier step with the editor still open.
        if (failure.isNotEmpty())
            closeEditor();
        // Comes last because the callback asks the application to quit.
        done (failure);
    }

    juce::File screenshotFile;
    std::function<void (const juce::String&)> done;
    std::unique_ptr<QuorvelEQAudioProcessor> processor;
    std::unique_ptr<QuorvelEQAudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    // The fixed seed makes the noise the same in each run.
    juce::Random random { 1 };
    Step step = Step::waitReady;
    juce::String stepName, setupFailure;
    juce::uint32 deadline = 0, closedAt = 0;
    bool queryPending = false;
};

// Owns the Driver for the length of the message loop and turns its outcome into the process's exit
// code.
class EndToEndApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "quorvel_e2e"; }
    const juce::String getApplicationVersion() override { return "0.2.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        const auto path = commandLine.unquoted().trim();
        const auto png = path.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (path)
                                           : juce::File::getCurrentWorkingDirectory().getChildFile ("e2e-window.png");
        driver = std::make_unique<Driver> (png,
                                           [this] (const juce::String& failure)
                                           {
                                               std::cout << "[e2e] " << (failure.isEmpty() ? juce::String ("passed") : "FAILED: " + failure)
                                                         << std::endl;
                                               setApplicationReturnValue (failure.isEmpty() ? 0 : 1);
                                               // quit only asks the message loop to stop, so the
                                               // Driver is still alive while its callback returns
                                               // and is destroyed later in shutdown.
                                               quit();
                                           });
    }

    void shutdown() override { driver.reset(); }

private:
    std::unique_ptr<Driver> driver;
};

juce::JUCEApplicationBase* createApplication() { return new EndToEndApp(); }
} // namespace

// JUCE's own entry point, which also runs the web view's child process when
// the view starts this program again.
int main (int argc, char* argv[])
{
    // Has to be set before JUCE's main runs, which uses it to create the application.
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
