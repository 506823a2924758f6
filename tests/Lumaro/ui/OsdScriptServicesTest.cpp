// The script services of "osd": formatted texts, dates and times, the window commands
// and closing as host-window messages, the frame's screen saver and dropped files,
// remote learning, stopping waits and handing the screen to another program.
#include "Lumaro/ui/OsdEngineTestHelpers.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "common/Folders.h"
#include "common/SystemQueries.h"
#include "idl/HostWindowMessages.h"
#include "idl/ItemSource.h"
#include "idl/ShutdownMethod.h"
#include "idl/UpdateListener.h"
#include "medialib/art/ArtFolderLayout.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/PredefinedContainers.h"
#include "platform/com/Bstr.h"
#include "platform/kernel/Thread.h"
#include "platform/shell/DroppedData.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/ScreenTypes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace osd_test {
namespace {

using Messages = std::vector<HostMessage>;

// Calls the script services directly and reads their effects from the fake frame, mostly as
// messages its host window received.
class ScriptServicesTest : public EngineTest {
protected:
    // Dispatches what waits in the thread's queue, so that posted messages reach the
    // host window's record.
    void Drain()
    {
        MSG message{};
        // A null window takes every message of this thread. The loop ends as soon as the queue is
        // empty, so it does not wait for a message another thread has yet to post.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }

    Messages TakeHostMessages()
    {
        // Sent messages are recorded at once, but posted ones only when dispatched, so the queue
        // is emptied before the record is taken. Taking it also clears it for the next check.
        Drain();
        return std::exchange(frame.hostMessages, {});
    }

    std::wstring Format(const wchar_t* format, const VARIANT& p1 = Variant(), const VARIANT& p2 = Variant(),
                        const VARIANT& p3 = Variant(), const VARIANT& p4 = Variant())
    {
        Bstr text(format);
        Bstr result;
        EXPECT_EQ(engine->Script().FormatString(text.Get(), p1, p2, p3, p4, &result), S_OK);
        // A null result becomes "(null)", so a case that expects empty text also proves that a
        // string was returned.
        return result.Get() ? std::wstring(result.view()) : L"(null)";
    }

    // Writes an executable shell script into the page folder.
    std::string WriteScript(const std::string& name, const std::string& body)
    {
        const std::string path = pageFolder.Path() + name;
        // The stream is a temporary that closes at the end of the statement, so the script is
        // complete and no longer open for writing when it is started.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // S_OK does not mean that the program started: a command line naming a missing program gets it
    // too.
    HRESULT StartProgram(const std::string& commandLine)
    {
        Bstr line(Utf8ToWide(commandLine));
        return engine->Script().StartAndSwitchToExternalProgram(line.Get());
    }
};

TEST_F(ScriptServicesTest, FormatStringExpandsLanguageStringsAndTheFourParametersAsText)
{
    // The language string is put in before the parameters: "$12$" turns into "%2 of %1", and 3 and
    // 7 then give "7 of 3". Number 99 has no entry, so "$99$" stays as written.
    engine->Resources().StringTable()[L"12"] = L"%2 of %1";
    Variant unconvertible;
    // VT_NULL has no text form; its insert is expected to come out empty without failing the call.
    unconvertible.vt = VT_NULL;
    struct Case {
        const wchar_t* format;
        Variant p1;
        Variant p2;
        const wchar_t* text;
    };
    // The escapes %% and %n become a percent sign and a line break. In "%1!d!" only the "%1" is
    // replaced, so the "!d!" remains behind the text.
    const Case cases[] = {
        {L"$12$", Variant(LONG{3}), Variant(LONG{7}), L"7 of 3"},
        {L"$99$", Variant(), Variant(), L"$99$"},
        {L"%2 %1 %2", Variant(L"a"), Variant(L"b"), L"b a b"},
        // Inserts without an argument and printf forms stay as written.
        {L"%5 %1!d! %x", Variant(L"a"), Variant(), L"%5 a!d! %x"},
        {L"100%% %1%n", Variant(L"done"), Variant(), L"100% done\n"},
        {L"%1/%2", Variant(true), Variant(false), L"True/False"},
        {L"[%1][%2]", unconvertible, Variant(2.5), L"[][2.5]"},
        {L"", Variant(L"a"), Variant(), L""},
        {L"%1", Variant(L""), Variant(), L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.format, c.p1, c.p2), c.text) << WideToUtf8(c.format);
}

TEST_F(ScriptServicesTest, DatesAndTimesFollowTheUserLocaleAndTheirFlags)
{
    // LC_ALL overrides the other locale variables, so the expected texts do not depend on the
    // machine's own settings.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    // The fields are year, month, day of the week, day, hour, minute, second and millisecond: 4
    // March 2009, 13:04:05. The day of the week is given as 0 and plays no part in the conversion.
    SYSTEMTIME moment{2009, 3, 0, 4, 13, 4, 5, 0};
    DATE dt = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&moment, &dt));
    auto date = [&](const wchar_t* format, LONG df, DATE when) {
        Bstr picture(format);
        Bstr text;
        EXPECT_EQ(engine->Script().FormatDate(picture.Get(), df, when, &text), S_OK);
        return std::wstring(text.view());
    };
    auto clock = [&](const wchar_t* format, LONG tf, bool force24, DATE when) {
        Bstr picture(format);
        Bstr text;
        EXPECT_EQ(engine->Script().FormatTime(picture.Get(), tf, force24 ? VARIANT_TRUE : VARIANT_FALSE, when, &text),
                  S_OK);
        return std::wstring(text.view());
    };
    // A date of 0 counts as no date and gives empty text, even when a picture is passed.
    EXPECT_EQ(date(L"", dfShort, 0), L"");
    EXPECT_EQ(date(L"yyyy", dfLong, 0), L"");
    EXPECT_EQ(date(L"", dfShort, dt), L"3/4/09");
    EXPECT_EQ(date(L"", dfLong, dt), L"March 4, 2009");
    EXPECT_EQ(date(L"", dfYearMonth, dt), L"March 2009");
    // The value 7 gives the same text as dfShort.
    EXPECT_EQ(date(L"", 7, dt), L"3/4/09");
    // A picture wins over the form.
    EXPECT_EQ(date(L"dd.MM.yyyy", dfLong, dt), L"04.03.2009");

    EXPECT_EQ(clock(L"", 0, false, 0), L"");
    // The locale's own form puts a narrow no-break space (U+202F) before PM; a plain space here
    // would fail. The picture in the last check brings its own ordinary space.
    EXPECT_EQ(clock(L"", 0, false, dt), L"1:04:05\u202FPM");
    EXPECT_EQ(clock(L"", tfNoSeconds, false, dt), L"1:04\u202FPM");
    EXPECT_EQ(clock(L"", 0, true, dt), L"13:04:05");
    // With the minutes and seconds left out and 24 hours forced, only the hour remains.
    EXPECT_EQ(clock(L"", tfNoMinuteSeconds, true, dt), L"13");
    EXPECT_EQ(clock(L"hh:mm tt", 0, false, dt), L"01:04 PM");
}

TEST_F(ScriptServicesTest, EscapeTextStringWritesEveryXmlSpecialCharacterAsAnEntity)
{
    // The ampersand follows the quote on purpose for the check: if it were replaced in a later
    // pass, the "&quot;" already written would turn into "&amp;quot;".
    Bstr special(L"\"&'<>");
    Bstr escaped;
    EXPECT_EQ(engine->Script().EscapeTextString(special.Get(), &escaped), S_OK);
    EXPECT_EQ(escaped.view(), L"&quot;&amp;&apos;&lt;&gt;");
    Bstr mixed(L"a < b");
    EXPECT_EQ(engine->Script().EscapeTextString(mixed.Get(), &escaped), S_OK);
    EXPECT_EQ(escaped.view(), L"a &lt; b");
    // Starts as a non-null marker, so the null found afterwards must have been written by the
    // call. The marker points at nothing and must not be read or freed.
    BSTR none = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(engine->Script().EscapeTextString(nullptr, &none), S_OK);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ScriptServicesTest, WindowCommandsAndClosingReachTheHostWindow)
{
    struct Case {
        std::function<HRESULT()> call;
        Messages messages;
    };
    // The four window commands carry -1 as lParam while SetFullScreenMode carries 0, so the
    // comparison also tells the two routes apart.
    const LPARAM none = -1;
    // Each call is held as a function and runs only in the loop below. Close passes its method on
    // in wParam, which is 5 for smStandby.
    const Case cases[] = {
        {[&] { return engine->Script().MinimizeWindow(); }, {{WM_SYSCOMMAND, SC_MINIMIZE, none}}},
        {[&] { return engine->Script().MaximizeWindow(); }, {{WM_SYSCOMMAND, SC_MAXIMIZE, none}}},
        {[&] { return engine->Script().RestoreWindow(); }, {{WM_SYSCOMMAND, SC_RESTORE, none}}},
        {[&] { return engine->Script().ToggleWindow(); }, {{WM_SYSCOMMAND, SC_DEFAULT, none}}},
        {[&] { return engine->Script().SetFullScreenMode(VARIANT_TRUE); }, {{WM_SYSCOMMAND, SC_MAXIMIZE, 0}}},
        {[&] { return engine->Script().SetFullScreenMode(VARIANT_FALSE); }, {{WM_SYSCOMMAND, SC_RESTORE, 0}}},
        {[&] { return engine->Script().Close(smStandby); }, {{WM_EXIT_REQUEST, 5, 0}}},
        {[&] { return engine->Script().FinalizeClose(static_cast<VARIANT_BOOL>(1)); }, {{WM_EXIT_CONFIRM, 1, 0}}},
        // A script's true is -1, sign-extended.
        {[&] { return engine->Script().FinalizeClose(VARIANT_TRUE); }, {{WM_EXIT_CONFIRM, static_cast<WPARAM>(-1), 0}}},
        {[&] { return engine->Script().FinalizeClose(VARIANT_FALSE); }, {{WM_EXIT_CONFIRM, 0, 0}}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].call(), S_OK) << i;
        // Taking the messages after each call empties the record, so one case cannot pass or fail
        // on another's messages.
        EXPECT_EQ(TakeHostMessages(), cases[i].messages) << i;
    }

    // Starts true, so the false expected next must have been written by the call.
    VARIANT_BOOL full = VARIANT_TRUE;
    engine->Script().IsFullScreen(&full);
    EXPECT_EQ(full, VARIANT_FALSE);
    // The fake host only records the commands sent above; IsFullScreen turns true once the
    // engine's input side is told that the window is maximized.
    engine->Input().SetMaximized(true);
    engine->Script().IsFullScreen(&full);
    EXPECT_EQ(full, VARIANT_TRUE);

    // The Xcard output has no window to maximize.
    MakeEngine(osmXcard);
    // The call still succeeds for this display mode; only the missing message shows that nothing
    // was asked of the host.
    EXPECT_EQ(engine->Script().SetFullScreenMode(VARIANT_TRUE), S_OK);
    EXPECT_EQ(TakeHostMessages(), Messages{});
}

// The exit road: the host tells the pages "lumaro.close", and a page that agrees ends
// the program by confirming.
TEST_F(ScriptServicesTest, APageConfirmsTheCloseEventItReceives)
{
    AddPage("main");
    ASSERT_EQ(Go("main"), S_OK);
    // Set after the page was created, which works because the action is looked up by page name at
    // each handler call.
    actions["main"] = [this](const std::string& handler) {
        if (handler == "OnEvent")
            engine->Script().FinalizeClose(VARIANT_TRUE);
    };
    // Drops the records of the navigation, so that the next Take holds only what the event caused.
    Take();
    Bstr event(L"lumaro.close");
    EXPECT_EQ(engine->Script().FireUpdateEvent(event.Get()), S_OK);
    // The handler's record is there as soon as FireUpdateEvent returns, without a tick or a
    // dispatched message in between.
    EXPECT_EQ(Take(), std::vector<std::string>{"main OnEvent lumaro.close"});
    EXPECT_EQ(TakeHostMessages(), (Messages{{WM_EXIT_CONFIRM, static_cast<WPARAM>(-1), 0}}));
}

// Logs its update calls under its name.
class LoggingUpdateListener final : public ComObject<IUpdateListener> {
public:
    LoggingUpdateListener(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    HRESULT OnUpdate() override
    {
        log_.push_back(name_ + " OnUpdate");
        return S_OK;
    }

private:
    // This is the same vector the recording pages write to, which makes the order between
    // listeners and page script visible. It must outlive the listener.
    std::vector<std::string>& log_;
    std::string name_;
};

TEST_F(ScriptServicesTest, AnUpdateEventReachesItsListenersInOrderAndThenThePageScript)
{
    AddPage("main");
    ASSERT_EQ(Go("main"), S_OK);
    // Entry 0 is the page just opened. The pointer is borrowed from the engine and holds only
    // while that page exists.
    Page* page = engine->Pages().StackEntry(0)->page;
    ComPtr<LoggingUpdateListener> first = MakeComObject<LoggingUpdateListener>(log, "first");
    ComPtr<LoggingUpdateListener> second = MakeComObject<LoggingUpdateListener>(log, "second");
    // The listener called "second" registers first, so the expected order can only be that of
    // registration, not of the names.
    page->AddEventListener(L"changed", second.Get());
    // The same listener also waits for another event; the record below would show an extra line if
    // event names were not kept apart.
    page->AddEventListener(L"other", first.Get());
    page->AddEventListener(L"changed", first.Get());
    Take();
    EXPECT_EQ(engine->Script().FireUpdateEvent(Bstr(L"changed").Get()), S_OK);
    EXPECT_EQ(Take(), (std::vector<std::string>{"second OnUpdate", "first OnUpdate", "main OnEvent changed"}));
    // An event without listeners still reaches the page's script.
    EXPECT_EQ(engine->Script().FireUpdateEvent(Bstr(L"unheard").Get()), S_OK);
    EXPECT_EQ(Take(), std::vector<std::string>{"main OnEvent unheard"});
}

// Stands in for the host's side of remote learning: it notes each call by name and answers S_OK.
// Of the callback it records only whether one was given, and it keeps no reference.
class RecordingHostCallbacks final : public HostCallbacks {
public:
    HRESULT ComPortChanged() override { return Record("ComPortChanged"); }
    HRESULT RemoteChanged() override { return Record("RemoteChanged"); }
    HRESULT ReloadLearnedCodes() override { return Record("ReloadLearnedCodes"); }
    HRESULT StartLearning(IDispatch* callback) override
    {
        return Record(callback ? "StartLearning callback" : "StartLearning none");
    }
    HRESULT StopLearning() override { return Record("StopLearning"); }

    std::vector<std::string> calls;

private:
    HRESULT Record(const std::string& call)
    {
        calls.push_back(call);
        return S_OK;
    }
};

TEST_F(ScriptServicesTest, TheFrameTakesTheScreenSaverDroppedFilesRemoteLearningAndTheVolume)
{
    EXPECT_EQ(engine->Script().StartScreenSaver(VARIANT_TRUE), S_OK);
    EXPECT_EQ(engine->Script().StartScreenSaver(VARIANT_FALSE), S_OK);
    // The script's true is -1, but the frame receives the BOOL value 1.
    EXPECT_EQ(frame.screenSavers, (std::vector<BOOL>{TRUE, FALSE}));

    // Without a drop nothing plays; several files follow an empty name, one goes alone.
    EXPECT_EQ(engine->Script().PlayDroppedFiles(), S_OK);
    // The fake PlayFiles stores at least one name whenever it runs, so an empty list proves that
    // it was not called.
    EXPECT_TRUE(frame.playedFiles.empty());
    // The temporary gives up its reference at the end of this statement, so the files played next
    // come from what the engine itself has kept.
    engine->Input().SetDroppedData(CreateDroppedData({"/music/a b.mp3", "/music/c.mp3", "/video/d.mkv"}, {}).Get());
    EXPECT_EQ(engine->Script().PlayDroppedFiles(), S_OK);
    EXPECT_EQ(frame.playedFiles, (std::vector<std::wstring>{L"", L"/music/a b.mp3", L"/music/c.mp3", L"/video/d.mkv"}));
    engine->Input().SetDroppedData(CreateDroppedData({"/music/a.mp3"}, {}).Get());
    EXPECT_EQ(engine->Script().PlayDroppedFiles(), S_OK);
    EXPECT_EQ(frame.playedFiles, std::vector<std::wstring>{L"/music/a.mp3"});

    // Without the host's callbacks (the start-up screen) learning has nowhere to go.
    EXPECT_EQ(engine->Script().StartLearnRemote(nullptr), S_OK);
    RecordingHostCallbacks host;
    frame.hostCallbacks = &host;
    // The script object serves here merely as some non-null callback; the recorder looks at
    // nothing but its presence.
    EXPECT_EQ(engine->Script().StartLearnRemote(&engine->Script()), S_OK);
    EXPECT_EQ(engine->Script().StopLearnRemote(), S_OK);
    EXPECT_EQ(engine->Script().NotifyRemoteCodeChange(), S_OK);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"StartLearning callback", "StopLearning", "ReloadLearnedCodes"}));
    // The callbacks object is local and is gone before TearDown stops the engine, so the frame
    // must not keep pointing at it.
    frame.hostCallbacks = nullptr;

    // Starts at 0, so the -1500 must come from the getter.
    LONG volume = 0;
    EXPECT_EQ(engine->Script().SetSoundVolume(-1500), S_OK);
    EXPECT_EQ(engine->Script().GetSoundVolume(&volume), S_OK);
    EXPECT_EQ(volume, -1500);
}

TEST_F(ScriptServicesTest, StopWaitCancelsACancellableWaitAndAsksAScriptWaitToStop)
{
    // Starts true, so the call has to write the false that says there was nothing to stop.
    VARIANT_BOOL stopped = VARIANT_TRUE;
    EXPECT_EQ(engine->Script().StopWait(&stopped), S_OK);
    EXPECT_EQ(stopped, VARIANT_FALSE);

    int cancels = 0;
    // The callback removes itself while it is still running, so StopWait has to bear having its
    // function replaced in the middle of the call. The count of 1 shows a single cancel.
    engine->Waits().SetCancellableWait([&] {
        ++cancels;
        engine->Waits().SetCancellableWait({});
    });
    EXPECT_EQ(engine->Script().StopWait(&stopped), S_OK);
    EXPECT_EQ(stopped, VARIANT_TRUE);
    EXPECT_EQ(cancels, 1);

    // A wait inside a script call: the request is set and the wait loop woken.
    Drain();
    // With the cancellable wait gone, a raised call depth and an open wait lead StopWait down its
    // other path, which sets a request instead of calling a function.
    engine->Waits().RaiseScriptCallDepth();
    engine->Waits().BeginWait();
    EXPECT_EQ(engine->Script().StopWait(&stopped), S_OK);
    EXPECT_EQ(stopped, VARIANT_TRUE);
    LONG requested = 0;
    engine->Waits().IsStopRequested(&requested);
    EXPECT_EQ(requested, 1);
    MSG message{};
    // The queue was drained before the wait began, so a WM_USER message found here is the wake-up
    // from StopWait. The filter lets no other message satisfy the check.
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_REMOVE));
    // Wait and call depth are undone in the reverse order, leaving the engine balanced for
    // TearDown.
    engine->Waits().EndWait();
    engine->Waits().LowerScriptCallDepth();
}

TEST_F(ScriptServicesTest, TheWaitCursorNestsAndNeverCountsBelowZero)
{
    // Two shows and one hide leave a nesting of 1.
    for (VARIANT_BOOL f : {VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE})
        EXPECT_EQ(engine->Script().ShowWaitCursor(f), S_OK);
    EXPECT_EQ(engine->Waits().WaitCursorNesting(), 1);
    // The first hide brings the count from 1 to 0 and the second must change nothing. Had it gone
    // to -1, the show that follows would end at 0 instead of 1.
    engine->Script().ShowWaitCursor(VARIANT_FALSE);
    engine->Script().ShowWaitCursor(VARIANT_FALSE);
    EXPECT_EQ(engine->Waits().WaitCursorNesting(), 0);
    engine->Script().ShowWaitCursor(VARIANT_TRUE);
    EXPECT_EQ(engine->Waits().WaitCursorNesting(), 1);
}

TEST_F(ScriptServicesTest, AProgramThatCannotStartGivesTheScreenBackAtOnce)
{
    // An empty command line is accepted but does nothing: the screen is not even handed over.
    EXPECT_EQ(StartProgram(""), S_OK);
    EXPECT_EQ(TakeHostMessages(), Messages{});
    // The Xcard display alone pauses a second once the screen is handed over, before the
    // program starts.
    for (LONG mode : {osmOverlay, osmVMR9, osmXcard}) {
        // Each mode gets a new engine, which also drops the previous round's hook and its
        // reference to that round's list. The frame stays the same throughout.
        MakeEngine(mode);
        std::vector<std::pair<DWORD, std::size_t>> pauses;
        // The hook takes the place of a real pause and notes how many host messages had arrived by
        // then. The pair {1000, 1} means that the hand-over was already received, without any
        // dispatch, and the return of the screen was not.
        engine->Hooks().handOverPause = [&](DWORD milliseconds) {
            pauses.emplace_back(milliseconds, frame.hostMessages.size());
        };
        EXPECT_EQ(StartProgram(pageFolder.Path() + "missing-program --flag"), S_OK);
        EXPECT_EQ(TakeHostMessages(), (Messages{{WM_HAND_OVER_SCREEN, 0, 0}, {WM_SCREEN_BACK, 0, 0}})) << mode;
        EXPECT_EQ(pauses, (mode == osmXcard ? decltype(pauses){{1000, 1}} : decltype(pauses){})) << mode;
        // Nothing was started, so there is no process left to watch.
        EXPECT_EQ(engine->Script().WatchedHandleCount(), 0u);
    }
}

TEST_F(ScriptServicesTest, AProgramRunsWithItsArgumentsAndGivesTheScreenBackWhenItEnds)
{
    // The script writes its first argument, without a line break, to the file named by its second.
    const std::string script = WriteScript("echo-argument", "printf '%s' \"$1\" > \"$2\"");
    const std::string output = pageFolder.Path() + "argument.txt";
    // The quotes must hold "two words" together: split at the blank, the script would get "two" as
    // text and "words" as file name. The output path goes unquoted, so it must not contain blanks
    // itself.
    EXPECT_EQ(StartProgram("\"" + script + "\" \"two words\" " + output), S_OK);
    EXPECT_EQ(engine->Script().WatchedHandleCount(), 1u);

    // The watch thread posts when the program has ended, which may be before this loop.
    const auto screenBack = [&] {
        return std::any_of(frame.hostMessages.begin(), frame.hostMessages.end(),
                           [](const HostMessage& sent) { return sent.message == WM_SCREEN_BACK; });
    };
    MSG message{};
    // GetMessageW blocks without a time limit, so the record is looked at before each call. A quit
    // message (0) or an error (-1) also ends the loop, and the check below then decides.
    while (!screenBack() && GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    EXPECT_EQ(TakeHostMessages(), (Messages{{WM_HAND_OVER_SCREEN, 0, 0}, {WM_SCREEN_BACK, 0, 0}}));
    std::ostringstream written;
    // The screen comes back only after the program has ended, so its output file is complete by
    // now.
    written << std::ifstream(output).rdbuf();
    EXPECT_EQ(written.str(), "two words");

    // Once the watch thread has ended the program is reaped: no zombie is left.
    engine->StopWorkerThreads(false);
    EXPECT_EQ(engine->Script().WatchedHandleCount(), 0u);
    int status = 0;
    // With WNOHANG, -1 means that there are no children and 0 that none has ended. A positive
    // result would be the id of an ended child that nobody had collected.
    EXPECT_LE(waitpid(-1, &status, WNOHANG), 0);
}

TEST_F(ScriptServicesTest, TheStopRoutineEndsTheWatchOfAProgramThatStillRuns)
{
    const std::string fifo = pageFolder.Path() + "release";
    // Opening a fifo for reading blocks until somebody opens it for writing, so the script is sure
    // to be still running when the engine is told to stop.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string script = WriteScript("wait-for-release", "read line < \"$1\"");
    EXPECT_EQ(StartProgram(script + " " + fifo), S_OK);
    EXPECT_EQ(engine->Script().WatchedHandleCount(), 1u);

    engine->StopWorkerThreads(false);
    EXPECT_EQ(engine->Script().WatchedHandleCount(), 0u);
    // Only the hand-over arrived: ending the watch early must not tell the host that the screen is
    // back.
    EXPECT_EQ(TakeHostMessages(), (Messages{{WM_HAND_OVER_SCREEN, 0, 0}}));

    // Let the program end and reap it here: the engine no longer watches it.
    std::ofstream(fifo) << "go\n";
    int status = 0;
    // Opening the fifo for writing waits for the script's reading end, so the two meet without a
    // sleep. This waitpid blocks until the script ends and returns its id, which leaves no child
    // behind for other tests.
    EXPECT_GT(waitpid(-1, &status, 0), 0);
}

TEST_F(ScriptServicesTest, APageFromTheNetworkStartsNoProgram)
{
    AddPage("remote");
    ASSERT_EQ(Go("remote"), S_OK);
    PageStackEntry* entry = engine->Pages().StackEntry(0);
    // Marks the page as not local, the one difference from the tests in which a program starts.
    entry->page->SetLocal(false);
    // Makes this page the calling script for as long as the scope lives; the refusal depends on
    // which page is asking.
    ScriptContextScope scope(*engine, entry);
    // The script exists and could run, and even a missing program returns S_OK, so E_FAIL can only
    // be the refusal itself.
    EXPECT_EQ(StartProgram(WriteScript("never", "exit 0")), E_FAIL);
    EXPECT_EQ(TakeHostMessages(), Messages{});
    EXPECT_EQ(engine->Script().WatchedHandleCount(), 0u);
}

// A server client that answers a single question, whether the server is on this machine; asking it
// for the server entry fails.
class ServerOrigin final : public ComObject<IUpnpServiceClient> {
public:
    explicit ServerOrigin(BOOL local) : local_(local) {}
    HRESULT GetServer(IMediaServerEntry**) override { return E_FAIL; }
    HRESULT DetachServer() override { return S_OK; }
    HRESULT IsOnThisMachine(BOOL* onThisMachine) override
    {
        *onThisMachine = local_;
        return S_OK;
    }

private:
    BOOL local_;
};

// A library item as page scripts hold it: its object and, for an item of a server,
// that server's client.
class DroppedOnItem final : public ComObject<IDispatch, IItemSource> {
public:
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT GetObject(MediaObject** result, IUpnpServiceClient** origin) override
    {
        *result = &object;
        // The caller receives a reference of its own, made from a copy, while the item keeps its
        // one; without a server it receives null. The object above is merely lent and lives as
        // long as the item.
        if (origin)
            *origin = this->origin ? ComPtr<IUpnpServiceClient>(this->origin).Detach() : nullptr;
        return S_OK;
    }
    HRESULT NotifyChanged() override { return S_OK; }

    MediaObject object;
    ComPtr<IUpnpServiceClient> origin;
};

// Calling it twice with one name gives two elements, which is how the items below come to have two
// artists.
void AddValue(MediaObject& object, std::wstring_view name, std::wstring_view value)
{
    auto element = std::make_unique<MediaElement>();
    element->name.SetText(name);
    element->value.SetText(value);
    object.AddElement(std::move(element));
}

TEST_F(ScriptServicesTest, ADroppedCoverGoesToTheWriterWithTheArgumentsOfTheItemsClass)
{
    std::vector<std::string> written;
    // Takes the place of the cover writer and flattens each request to
    // "name|artists|kind|asRes|picture". No picture is decoded or stored in this test.
    engine->Hooks().setDroppedCover = [&](MediaObject&, const DroppedCoverRequest& request) {
        // A request without an artist list reads "none", which keeps it apart from a list that is
        // present but empty.
        std::string artists = request.hasArtists ? "" : "none";
        for (const std::wstring& artist : request.artists)
            artists += WideToUtf8(artist) + ";";
        written.push_back(WideToUtf8(request.name) + "|" + artists + "|" + std::to_string(request.kind) + "|"
                          + (request.asRes ? "1" : "0") + "|" + (request.picture ? "picture" : "none"));
        // The last seven characters are exactly "Images/", with the closing slash included.
        EXPECT_EQ(request.artFolder.substr(request.artFolder.size() - 7), L"Images/");
        return S_OK;
    };
    // The drop carries only the path, so the file may be written afterwards, as long as it exists
    // before the first cover is set.
    engine->Input().SetDroppedData(CreateDroppedData({pageFolder.Path() + "cover.jpg"}, {}).Get());
    std::ofstream(pageFolder.Path() + "cover.jpg") << "not decoded here";

    enum Origin { None, Local, Remote };
    struct Case {
        const wchar_t* objectClass;
        Origin origin;
        std::int64_t id;
        DWORD extraFlags;
        const char* written;
    };
    // The made-up class "videoItemish" shows that a class must match up to a dot or its end, not
    // just by its first letters. An audio item takes its name from the album element, discs and
    // albums take theirs from the title, and films pass neither name nor artists. A null text
    // means that the writer must not be called.
    const Case cases[] = {
        {L"object.item.videoItem.movie", Local, 7, 0, "|none|-1|1|picture"},
        {L"object.item.videoItemish", Local, 7, 0, nullptr},
        {L"object.container.movieSet", Local, 7, 0, "|none|-1|1|picture"},
        {L"object.item.audioItem", Local, 7, 0, "Album|One;Two;|11|0|picture"},
        {L"object.container.dvd", None, 7, 0, "Title|none|15|1|picture"},
        {L"object.container.cd", None, 7, 0, "Title|One;Two;|11|1|picture"},
        {L"object.container.album.musicAlbum", Local, 7, 0, "Title|One;Two;|11|0|picture"},
        // Refused: an album without a server, the id -1, a restricted object, an object of
        // another machine, a class without art.
        {L"object.container.album.musicAlbum", None, 7, 0, nullptr},
        {L"object.container.dvd", None, -1, 0, nullptr},
        {L"object.container.album.musicAlbum", Local, 7, 0x20000000, nullptr},
        {L"object.container.album.musicAlbum", Remote, 7, 0, nullptr},
        {L"object.item.imageItem.photo", Local, 7, 0, nullptr},
    };
    for (const Case& c : cases) {
        ComPtr<DroppedOnItem> item = MakeComObject<DroppedOnItem>();
        item->object.upnpClass.SetText(c.objectClass);
        item->object.objectId.id = c.id;
        // Adds to the flags the object starts with instead of replacing them.
        item->object.flags |= c.extraFlags;
        AddValue(item->object, L"dc:title", L"Title");
        AddValue(item->object, L"upnp:album", L"Album");
        AddValue(item->object, L"upnp:artist", L"One");
        AddValue(item->object, L"upnp:artist", L"Two");
        if (c.origin != None)
            item->origin = MakeComObject<ServerOrigin>(c.origin == Local ? TRUE : FALSE);
        written.clear();
        // A refused item also returns S_OK, so only the writer's record tells refusal from
        // success.
        EXPECT_EQ(engine->Script().SetDroppedCoverArt(item.Get()), S_OK);
        EXPECT_EQ(written, c.written ? std::vector<std::string>{c.written} : std::vector<std::string>{})
            << WideToUtf8(c.objectClass);
    }

    // An audio item without an album is stored beside its file.
    ComPtr<DroppedOnItem> track = MakeComObject<DroppedOnItem>();
    track->object.upnpClass.SetText(L"object.item.audioItem.musicTrack");
    track->object.objectId.id = 3;
    track->origin = MakeComObject<ServerOrigin>(TRUE);
    written.clear();
    engine->Script().SetDroppedCoverArt(track.Get());
    // Without an album name the request is the same as that for a film: no name, no artists and
    // kind -1.
    EXPECT_EQ(written, std::vector<std::string>{"|none|-1|1|picture"});
}

// Its own suite, and so its own process: the library store and the image cache are
// registered for the whole process.
class LibraryCoverTest : public ScriptServicesTest {};

TEST_F(LibraryCoverTest, APictureDroppedOnALibraryAlbumBecomesItsCoverInTheArtFolder)
{
    const std::wstring dataFolder = GetCommonDataFolder();
    // The cache and the library both need their paths registered before the store is fetched and a
    // cover is written.
    SetImageCacheDbPath(dataFolder + L"Thumbnail.db", 5000);
    RegisterMediaStorePath(0, dataFolder + L"MediaLibrary.db", dataFolder, GetDatabaseLcid(), 5000);
    MediaStore* store = GetMediaStore(0);
    ASSERT_NE(store, nullptr);
    // The scanner makes the art folders when it first runs.
    ASSERT_TRUE(EnsureArtFolders(dataFolder + L"Images/"));
    ComPtr<DroppedOnItem> album = MakeComObject<DroppedOnItem>();
    album->object.SetContainer(true);
    album->object.upnpClass.SetText(L"object.container.album.musicAlbum");
    AddValue(album->object, L"dc:title", L"Blue");
    AddValue(album->object, L"upnp:artist", L"Ann");
    std::int64_t id = -1;
    ASSERT_EQ(store->ImportDidl(store->GetPredefinedContainerId(PredefinedMusicAlbum), nullptr, &album->object, &id),
              S_OK);
    // The import gives the album its id. An item that still had the id -1 would be refused and no
    // cover written.
    album->object.objectId.id = id;
    // A library album is accepted only with a server on this machine, as the cases of the previous
    // test show.
    album->origin = MakeComObject<ServerOrigin>(TRUE);

    // A picture dropped from another program: a 24-bit DIB of 2 x 2 pixels.
    std::string dib(40 + 16, '\x40');
    // The header takes 40 bytes. Each row of two 3-byte pixels is padded from 6 to 8 bytes, so two
    // rows add 16 and the whole block has 56.
    const std::int32_t header[] = {40, 2, 2};
    std::memcpy(dib.data(), header, sizeof header);
    const std::uint16_t planesAndBits[] = {1, 24};
    std::memcpy(&dib[12], planesAndBits, sizeof planesAndBits);
    // Clears the header from byte 16 to 39, which the fill had set to 0x40. Zero there means no
    // compression, no palette and an image size left to be worked out.
    std::memset(&dib[16], 0, 24);
    ASSERT_EQ(
        engine->Input().SetDroppedBitmap(reinterpret_cast<const BYTE*>(dib.data()), static_cast<LONG>(dib.size())),
        S_OK);
    EXPECT_EQ(engine->Script().SetDroppedCoverArt(album.Get()), S_OK);

    // The file name is built from title and artist, "Blue" and "Ann", inside the folder for music
    // albums.
    const std::wstring cover = dataFolder + L"Images/MusicAlbum/Blue(Ann).jpg";
    struct stat info {};
    EXPECT_EQ(::stat(WideToUtf8(cover).c_str(), &info), 0) << WideToUtf8(cover);
    EXPECT_GT(info.st_size, 0);
    // The call also writes the new cover's path into the item it was given, not only to the disk.
    EXPECT_EQ(album->object.GetElementValue(L"upnp:albumArtURI", L""), cover);
    std::int64_t cached = 0;
    // Checks only that the cache has an entry for the cover; the size it reports is not compared.
    EXPECT_TRUE(ImageCache::ForCurrentThread()->GetEntrySize(cover, &cached));
    engine->Input().SetDroppedBitmap(nullptr, 0);
}

} // namespace
} // namespace osd_test
