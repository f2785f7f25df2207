/*
 * Runs the processor and its editor in a window and turns a scenario's blocking calls into work on
 * the message thread, scripts in the page and X input. Construction, close() and the timer that
 * feeds audio belong to the message thread. A page call goes through onMessageThread() to start
 * its script, then waits again for the page's answer. Pointer moves and screenshots use screen
 * coordinates, which screenRectOf() derives from the page's layout. Scenarios sit in a registry by
 * name, filled by static initialisers.
 */
#include "EditorSession.h"

#include "ScreenCapture.h"

#include <iostream>
#include <map>
#include <mutex>

namespace
{
// Limits each wait on its own: eval() may spend it once on starting the script and again on the
// answer, 60 s in all.
constexpr int messageThreadTimeoutMs = 30000;

std::map<juce::String, std::function<void (EditorSession&)>>& registry()
{
    // Built on first use, because scenarios register from static initialisers in other files,
    // whose order is unspecified.
    static std::map<juce::String, std::function<void (EditorSession&)>> scenarios;
    return scenarios;
}
} // namespace

bool registerScenario (const char* name, std::function<void (EditorSession&)> run)
{
    // A name registered twice keeps the later function. The returned true exists so that a static
    // can be initialised by the call.
    registry()[name] = std::move (run);
    return true;
}

std::function<void (EditorSession&)> findScenario (const juce::String& name)
{
    // An unknown name gives an empty function, which the caller must test for.
    const auto found = registry().find (name);
    return found == registry().end() ? nullptr : found->second;
}

juce::StringArray scenarioNames()
{
    juce::StringArray names;
    for (const auto& [name, run] : registry())
        names.add (name);
    return names;
}

EditorSession::EditorSession (juce::File artefactFolder) :
    artefacts (std::move (artefactFolder))
{
    artefacts.createDirectory();
    processor = std::make_unique<QuorvelEQAudioProcessor>();
    processor->prepareToPlay (sampleRate, blockSize);
    editor.reset (dynamic_cast<QuorvelEQAudioProcessorEditor*> (processor->createEditorIfNeeded()));

    window = std::make_unique<juce::DocumentWindow> ("QUORVEL EQ", juce::Colours::black, 0);
    window->setUsingNativeTitleBar (false);
    window->setTitleBarHeight (0);
    window->setContentNonOwned (editor.get(), true);
    window->setTopLeftPosition (0, 0);
    window->setVisible (true);

    // Until setSignal() replaces it, the input is noise between -0.125 and 0.125, repeatable
    // because random has a fixed seed.
    signal = [this] (juce::AudioBuffer<float>& block, juce::int64)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (ch, i, 0.25f * (random.nextFloat() - 0.5f));
    };
    // 960 frames at 48 kHz last 20 ms, so one block per tick keeps real-time pace.
    startTimer (20);
}

EditorSession::~EditorSession()
{
    close();
    processor.reset();
}

void EditorSession::timerCallback()
{
    if (editor == nullptr)
        return;
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    signal (block, samplesRun);
    samplesRun += blockSize;
    juce::MidiBuffer midi;
    processor->processBlock (block, midi);
}

bool EditorSession::isPageReady() const { return editor != nullptr && editor->getBridge().isPageReady(); }

void EditorSession::close()
{
    // The order matters: stop the audio ticks, take the editor out of the window, let the
    // processor forget it, and only then delete it. A second call, such as the destructor's, finds
    // null pointers and changes nothing. The processor stays, so its parameters can still be read.
    stopTimer();
    if (window != nullptr)
        window->clearContentComponent();
    if (editor != nullptr)
        processor->editorBeingDeleted (editor.get());
    editor.reset();
    window.reset();
}

void EditorSession::onMessageThread (std::function<void()> fn)
{
    // Queueing and waiting here would deadlock, as the waiting thread is the one that must run the
    // queue.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        return fn();

    struct Call
    {
        juce::WaitableEvent done;
        std::function<void()> fn;
        std::string error;
    };
    // Shared with the queued lambda, so the event and the error text outlive this function if the
    // wait times out first.
    auto call = std::make_shared<Call>();
    call->fn = std::move (fn);
    juce::MessageManager::callAsync (
        [call]
        {
            try
            {
                call->fn();
            }
            catch (const std::exception& e)
            {
                call->error = e.what();
            }
            call->done.signal();
        });
    if (! call->done.wait (messageThreadTimeoutMs))
        throw ScenarioFailure ("the message thread did not answer");
    if (! call->error.empty())
        throw ScenarioFailure (call->error);
}

// The indirect call (0, eval) runs the script in global scope, so functions a non-strict script
// declares stay for later calls. undefined becomes null first, because JSON.stringify gives no
// text for it. The character with code 233 travels as a backslash and u00e9.
juce::var EditorSession::eval (const juce::String& script)
{
    struct Result
    {
        juce::WaitableEvent done;
        juce::var value;
        juce::String error;
    };
    // onMessageThread() returns once the script is handed to the view; result->done is signalled
    // only when the answer arrives. That needs a running message loop, so eval() must be called
    // from another thread.
    auto result = std::make_shared<Result>();
    // The view garbles a result that is not ASCII, and every result after it,
    // and mangles backslashes in the script: the script goes as base64 and
    // its value comes back as JSON with everything but ASCII escaped.
    const auto wrapped = "(() => { const v = (0, eval)(atob('" + juce::Base64::toBase64 (script)
                         + "')); const t = JSON.stringify(v === undefined ? null : v); let o = '';"
                           " for (let i = 0; i < t.length; ++i) { const k = t.charCodeAt(i);"
                           " o += k < 127 ? t[i] : String.fromCharCode(92) + 'u' + k.toString(16).padStart(4, '0'); }"
                           " return o; })()";
    onMessageThread (
        [this, wrapped, result]
        {
            if (editor == nullptr)
                throw ScenarioFailure ("the editor is closed");
            editor->getBrowser()->evaluateJavascript (wrapped,
                                                      [result] (juce::WebBrowserComponent::EvaluationResult r)
                                                      {
                                                          // An error without a message still gets a text,
                                                          // because an empty error string counts as success
                                                          // below.
                                                          if (const auto* value = r.getResult())
                                                              result->value = *value;
                                                          else if (const auto* error = r.getError())
                                                              result->error = error->message.isEmpty() ? "error" : error->message;
                                                          result->done.signal();
                                                      });
        });
    if (! result->done.wait (messageThreadTimeoutMs))
        throw ScenarioFailure (("no answer from the page to: " + script.substring (0, 120)).toStdString());
    if (result->error.isNotEmpty())
        throw ScenarioFailure (("the page failed (" + result->error + ") on: " + script.substring (0, 120)).toStdString());
    return juce::JSON::fromString (result->value.toString());
}

juce::var EditorSession::evalJson (const juce::String& expression)
{
    // Decoded twice: for [1,2] eval() returns the string "[1,2]", which this parse turns into an
    // array. The argument sits in parentheses, so it must be one expression without a semicolon.
    return juce::JSON::fromString (eval ("JSON.stringify(" + expression + ")").toString());
}

void EditorSession::waitUntil (const juce::String& what, std::function<bool()> condition, int timeoutMs)
{
    log ("waiting for " + what);
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    // The condition runs on the calling thread, at least once. The deadline is checked only
    // between tries, so a slow condition can overrun it.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            throw ScenarioFailure (("timed out waiting for " + what).toStdString());
        juce::Thread::sleep (20);
    }
}

void EditorSession::pause (int ms) { juce::Thread::sleep (ms); }

float EditorSession::param (const juce::String& id) const
{
    const auto* value = processor->parameters.getRawParameterValue (id);
    if (value == nullptr)
        throw ScenarioFailure (("no parameter " + id).toStdString());
    return value->load();
}

void EditorSession::setParam (const juce::String& id, float plainValue)
{
    onMessageThread (
        [this, id, plainValue]
        {
            auto* parameter = processor->parameters.getParameter (id);
            if (parameter == nullptr)
                throw ScenarioFailure (("no parameter " + id).toStdString());
            // setValueNotifyingHost() takes a value from 0 to 1, hence the conversion through the
            // parameter's own range.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        });
}

void EditorSession::setSignal (Signal newSignal)
{
    // Replaced on the thread that calls it, so it can't change during a block. The sample index
    // runs on and doesn't restart at 0.
    onMessageThread ([this, s = std::move (newSignal)] { signal = s; });
}

juce::Rectangle<int> EditorSession::screenRectOf (const juce::String& selector)
{
    // JSON quoting keeps a selector that contains quotes a valid script string.
    const auto box = evalJson ("(() => { const e = document.querySelector(" + juce::JSON::toString (selector)
                               + "); if (!e) return null; const r = e.getBoundingClientRect();"
                                 " return [r.left, r.top, r.width, r.height]; })()");
    if (! box.isArray() || box.size() != 4)
        throw ScenarioFailure (("no element " + selector + " on the page").toStdString());
    juce::Point<int> origin;
    onMessageThread ([this, &origin] { origin = editor->getScreenPosition(); });
    // Rounds outwards, so the whole element is covered: left 10.4 and width 20.2 span 10 to 31
    // before the origin is added.
    return juce::Rectangle<double> (box[0], box[1], box[2], box[3]).getSmallestIntegerContainer() + origin;
}

void EditorSession::xdotool (const juce::StringArray& args)
{
    juce::StringArray command { "xdotool" };
    command.addArray (args);
    juce::ChildProcess child;
    if (! child.start (command) || ! child.waitForProcessToFinish (10000) || child.getExitCode() != 0)
        throw ScenarioFailure (("xdotool failed: " + command.joinIntoString (" ")).toStdString());
}

void EditorSession::moveTo (juce::Point<int> p) { xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y) }); }
void EditorSession::press() { xdotool ({ "mousedown", "1" }); }
void EditorSession::release() { xdotool ({ "mouseup", "1" }); }

void EditorSession::click (juce::Point<int> p)
{
    moveTo (p);
    pause (40);
    xdotool ({ "click", "1" });
}

void EditorSession::drag (juce::Point<int> from, juce::Point<int> to, int steps)
{
    moveTo (from);
    pause (40);
    press();
    for (int i = 1; i <= steps; ++i)
    {
        pause (16);
        // Multiplying before dividing makes the last step land on the target: 100 px in 12 steps
        // gives offsets 8, 16, 25 and so on to 100, where dividing first would stop at 96.
        moveTo (from + (to - from) * i / steps);
    }
    pause (40);
    release();
}

void EditorSession::wheel (juce::Point<int> p, int notches)
{
    moveTo (p);
    pause (40);
    // X reports wheel turns as buttons 4 (up) and 5 (down), so -3 becomes three clicks of button
    // 5. Zero only moves the pointer.
    if (notches != 0)
        xdotool ({ "click", "--repeat", juce::String (std::abs (notches)), "--delay", "40", notches > 0 ? "4" : "5" });
}

void EditorSession::key (const juce::String& keys) { xdotool ({ "key", "--delay", "30", keys }); }

juce::Image EditorSession::screenshot (const juce::String& name)
{
    juce::Rectangle<int> area;
    onMessageThread ([this, &area] { area = editor->getScreenBounds(); });
    const auto pixels = captureScreen (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    if (pixels.argb.empty())
        throw ScenarioFailure ("could not read the screen");

    juce::Image image (juce::Image::ARGB, pixels.width, pixels.height, false);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            image.setPixelAt (x, y, juce::Colour (pixels.argb[static_cast<size_t> (y * pixels.width + x)]));

    const auto file = artefacts.getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so an earlier screenshot has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        throw ScenarioFailure (("could not write " + file.getFullPathName()).toStdString());
    log ("screenshot " + file.getFullPathName());
    return image;
}

juce::Colour EditorSession::pixel (const juce::Image& image, juce::Point<int> editorPoint)
{
    return image.getPixelAt (editorPoint.x, editorPoint.y);
}

void EditorSession::log (const juce::String& text) const
{
    // The scenario thread and the message thread both log; the lock keeps their lines whole.
    static std::mutex mutex;
    const std::scoped_lock lock (mutex);
    std::cout << "[e2e] " << text << std::endl;
}
