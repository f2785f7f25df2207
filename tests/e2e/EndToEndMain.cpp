// The end-to-end editor test program: quorvel_e2e NAME ARTEFACT_FOLDER runs
// one scenario (tests/e2e/scenarios/NAME.cpp) against a processor and its
// editor in a real window; quorvel_e2e --list names them all. The page must
// be ready within 90 s. Everything is closed through the message loop, never
// by a signal: the web view's child process must be told to quit.
#include "EditorSession.h"

#include <cstdlib>
#include <iostream>

// Defined in EditorSession.cpp; the header offers scenarios only registerScenario().
std::function<void (EditorSession&)> findScenario (const juce::String& name);
juce::StringArray scenarioNames();

namespace
{
// Runs the scenario away from the message thread, which must stay free to serve the session's
// blocking calls. The outcome goes back to the message thread through onEnd, as a failure text
// that is empty for a pass. The session is only referenced, so it must outlive the thread.
class ScenarioThread final : public juce::Thread
{
public:
    ScenarioThread (EditorSession& s, std::function<void (EditorSession&)> fn, std::function<void (juce::String)> onEnd) :
        juce::Thread ("scenario"),
        session (s),
        scenario (std::move (fn)),
        ended (std::move (onEnd))
    {
    }

    void run() override
    {
        juce::String failure;
        try
        {
            scenario (session);
        }
        catch (const std::exception& e)
        {
            failure = e.what();
            // An empty text would be read as a pass, so an exception without a message gets one.
            if (failure.isEmpty())
                failure = "failed";
        }
        juce::MessageManager::callAsync ([end = ended, failure] { end (failure); });
    }

private:
    EditorSession& session;
    std::function<void (EditorSession&)> scenario;
    std::function<void (juce::String)> ended;
};

// Takes one scenario from page load to result, on the message thread. Timer ticks wait for the
// page and start the thread; the end of the scenario or the page's timeout calls beginClosing(),
// which sets closedAt; later ticks let 500 ms pass and then call finish(). Waiting by ticks keeps
// the message loop running, which the page and the scenario both need.
class Runner final : private juce::Timer
{
public:
    Runner (const juce::String& name, juce::File artefacts, std::function<void (const juce::String&)> onDone) :
        scenarioName (name),
        done (std::move (onDone))
    {
        auto scenario = findScenario (name);
        if (scenario == nullptr)
        {
            // Reported from the first tick instead of from the constructor, so done runs after the
            // caller has stored the Runner. With no session, that tick goes straight to finish().
            failure = "no scenario " + name + " (known: " + scenarioNames().joinIntoString (", ") + ")";
            startTimer (1);
            return;
        }
        session = std::make_unique<EditorSession> (artefacts);
        thread = std::make_unique<ScenarioThread> (*session, std::move (scenario),
                                                   [this] (juce::String result)
                                                   {
                                                       failure = result;
                                                       beginClosing();
                                                   });
        readyBy = juce::Time::getMillisecondCounter() + 90000;
        session->log ("waiting for the page of " + name);
        startTimer (20);
    }

    ~Runner() override
    {
        stopTimer();
        // The thread uses the session by reference, so it is stopped before the session is
        // destroyed.
        if (thread != nullptr)
            thread->stopThread (5000);
        session.reset();
    }

private:
    void timerCallback() override
    {
        if (session == nullptr)
            return finish();
        if (closedAt != 0)
        {
            // Let the web view's child process see its "quit" and go.
            if (juce::Time::getMillisecondCounter() - closedAt > 500)
                finish();
            return;
        }
        // started stays true after the thread ends; without it, a tick that comes before the end
        // callback would run the scenario a second time.
        if (! thread->isThreadRunning() && ! started)
        {
            if (session->isPageReady())
            {
                started = true;
                thread->startThread();
            }
            else if (juce::Time::getMillisecondCounter() > readyBy)
            {
                failure = "timed out waiting for the page's \"uiReady\"";
                beginClosing();
            }
        }
    }

    void beginClosing()
    {
        // The end callback is posted from inside run(), so the thread may still be returning. If
        // the page timed out, the thread never started and this returns at once. Only the editor
        // and window close here; the session object lives until the destructor.
        if (thread != nullptr)
            thread->waitForThreadToExit (5000);
        session->close();
        closedAt = juce::Time::getMillisecondCounter();
    }

    void finish()
    {
        // Stopped first, so that done is called once.
        stopTimer();
        done (failure);
    }

    juce::String scenarioName, failure;
    std::function<void (const juce::String&)> done;
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<ScenarioThread> thread;
    juce::uint32 readyBy = 0, closedAt = 0;
    bool started = false;
};

// Maps the outcome to the exit code: 0 for a pass or a list, 1 for a failed scenario, 2 for wrong
// arguments.
class EndToEndApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "quorvel_e2e"; }
    const juce::String getApplicationVersion() override { return "0.2.0"; }
    // Lets several scenarios run side by side as separate processes.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        // Quoted text stays one token but keeps its quotes, so a folder with spaces counts as one
        // argument and is unquoted below.
        auto args = juce::StringArray::fromTokens (commandLine, true);
        args.removeEmptyStrings();
        if (args.size() == 1 && args[0] == "--list")
        {
            std::cout << scenarioNames().joinIntoString ("\n") << std::endl;
            return quit();
        }
        if (args.size() != 2)
        {
            std::cout << "usage: quorvel_e2e NAME ARTEFACT_FOLDER | --list" << std::endl;
            setApplicationReturnValue (2);
            return quit();
        }
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[1].unquoted());
        runner = std::make_unique<Runner> (args[0], folder,
                                           [this, name = args[0]] (const juce::String& failure)
                                           {
                                               std::cout << "[e2e] " << name << ": "
                                                         << (failure.isEmpty() ? juce::String ("passed") : "FAILED: " + failure)
                                                         << std::endl;
                                               setApplicationReturnValue (failure.isEmpty() ? 0 : 1);
                                               quit();
                                           });
    }

    // Destroys the session here, before JUCE takes down its message manager.
    void shutdown() override { runner.reset(); }

private:
    std::unique_ptr<Runner> runner;
};

juce::JUCEApplicationBase* createApplication() { return new EndToEndApp(); }
} // namespace

// JUCE's own entry point, which also runs the web view's child process when
// the view starts this program again. Each run gets a browser profile of its
// own, which the child inherits: the page keeps its palette in local storage,
// and one scenario's choice must not reach the next.
int main (int argc, char* argv[])
{
    juce::File profile;
    // The variable also marks the web view's child process: it inherits it, skips this block and
    // leaves profile empty, so only the process that made the folder deletes it. The settings must
    // be in place before JUCE starts, for the child to inherit them. If mkdtemp fails, the run
    // goes on with the environment as it was.
    if (std::getenv ("QUORVEL_E2E_PROFILE") == nullptr)
    {
        char folder[] = "/tmp/quorvel-e2e-XXXXXX";
        if (mkdtemp (folder) != nullptr)
        {
            profile = juce::File (folder);
            setenv ("QUORVEL_E2E_PROFILE", folder, 1);
            setenv ("XDG_DATA_HOME", folder, 1);
            setenv ("XDG_CACHE_HOME", folder, 1);
            setenv ("XDG_CONFIG_HOME", folder, 1);
        }
    }
    juce::JUCEApplicationBase::createInstance = &createApplication;
    const auto result = juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
    if (profile != juce::File())
        profile.deleteRecursively();
    return result;
}
