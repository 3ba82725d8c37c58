// Threads, events and waits as the spooler-side hand-off uses them: auto-reset events
// that keep a signal set without a waiter, waits with and without time limits, thread
// handles that signal at the end, the creation hooks and the memory figure hook.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "winapi/windows.h"

namespace {

// The tests run two small routines on threads and steer them with events, then check wait results,
// exit codes and live handle counts. One routine hands its argument back as exit code, the other
// blocks on an event and then raises a flag in a structure shared with the test. That structure
// lives on the test's stack, so the routine must be past its last use of it before the test
// returns. Live counts are compared with the figure taken at the start of the test and not with
// zero.
DWORD WINAPI returnArgument(LPVOID p) {
    return DWORD(reinterpret_cast<uintptr_t>(p));
}

struct Waiter {
    HANDLE release;
    // The flag is atomic because one test polls it while the thread may be writing it.
    std::atomic<bool> passed{false};
};

// The flag is raised before the return, so a test that has seen the thread handle signal can rely
// on it. Exit code 7 means the wait passed and 1 that it failed.
DWORD WINAPI waitThenMark(LPVOID p) {
    auto* w = static_cast<Waiter*>(p);
    if (WaitForSingleObject(w->release, INFINITE) != WAIT_OBJECT_0)
        return 1;
    w->passed = true;
    return 7;
}

TEST(Events, AutoResetKeepsOneSignalForTheNextWaitOnly) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_TIMEOUT));
    ASSERT_TRUE(SetEvent(e));
    ASSERT_TRUE(SetEvent(e)); // two sets without a waiter are one signal
    // The stored signal lets this wait pass at once and is used up by it. The next wait times out,
    // which shows that the second set was not counted.
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(e, 20), DWORD(WAIT_TIMEOUT));
    EXPECT_TRUE(CloseHandle(e));
}

TEST(Events, ManualResetLetsEveryWaitPassUntilReset) {
    // The two TRUE arguments ask for manual reset and an event that starts out signalled, so no
    // SetEvent is needed here.
    HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_OBJECT_0));
    ASSERT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_TIMEOUT));
    CloseHandle(e);
}

TEST(Events, TimedWaitEndsAfterItsTime) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 50), DWORD(WAIT_TIMEOUT));
    // The bound is 5 ms below the wait to allow for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    CloseHandle(e);
}

TEST(Events, NamedEventsAndForeignHandlesAreRefused) {
    SetLastError(0);
    EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, u"job"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(e));
    EXPECT_FALSE(SetEvent(e));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // An infinite wait on a closed handle must fail at once. If it were taken for a live event,
    // the test would hang here.
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), DWORD(WAIT_FAILED));
    EXPECT_FALSE(CloseHandle(e));
    // A heap handle is live but can't be waited on, so the check has to look at the kind of object
    // too.
    HANDLE heap = HeapCreate(0, 1, 0);
    EXPECT_EQ(WaitForSingleObject(heap, 0), DWORD(WAIT_FAILED));
    HeapDestroy(heap);
}

TEST(Threads, HandleSignalsWhenTheRoutineReturnsWithItsExitCode) {
    Waiter w;
    w.release = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, waitThenMark, &w, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    // The routine can't have ended yet, because its event hasn't been set.
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(t, 30), DWORD(WAIT_TIMEOUT));
    SetEvent(w.release);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), DWORD(WAIT_OBJECT_0));
    EXPECT_TRUE(w.passed);
    // Every later wait passes too.
    EXPECT_EQ(WaitForSingleObject(t, 0), DWORD(WAIT_OBJECT_0));
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(t);
    CloseHandle(w.release);
}

// The hand-off of the spooler side: the setter may run before the waiter arrives.
TEST(Threads, HandOffThroughTwoAutoResetEventsNeverLosesASignal) {
    struct Pair {
        HANDLE ready, consumed;
        int rounds;
    } pair{CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr), 2000};
    // A lambda without captures converts to the plain function pointer CreateThread takes, so the
    // shared data travels through the argument.
    HANDLE t = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* q = static_cast<Pair*>(p);
            for (int i = 0; i < q->rounds; ++i) {
                WaitForSingleObject(q->ready, INFINITE);
                SetEvent(q->consumed);
            }
            return 0;
        },
        &pair, 0, nullptr);
    // Each round waits for the answer before the next set. Without that, two sets could merge into
    // one signal and the thread would wait for a round that never comes.
    for (int i = 0; i < pair.rounds; ++i) {
        SetEvent(pair.ready);
        // The time limit turns a lost signal into a failure naming its round, where an infinite
        // wait would hang.
        ASSERT_EQ(WaitForSingleObject(pair.consumed, 5000), DWORD(WAIT_OBJECT_0)) << "round " << i;
    }
    EXPECT_EQ(WaitForSingleObject(t, 5000), DWORD(WAIT_OBJECT_0));
    CloseHandle(t);
    CloseHandle(pair.ready);
    CloseHandle(pair.consumed);
}

TEST(Threads, ClosingTheHandleOfARunningThreadLetsItFinish) {
    Waiter w;
    w.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const DWORD threadsBefore = KavPlat_LiveThreads();
    HANDLE t = CreateThread(nullptr, 0, waitThenMark, &w, 0, nullptr);
    EXPECT_EQ(KavPlat_LiveThreads(), threadsBefore + 1);
    ASSERT_TRUE(CloseHandle(t));
    // The count drops when the handle is closed, although the routine is still blocked on its
    // event.
    EXPECT_EQ(KavPlat_LiveThreads(), threadsBefore);
    SetEvent(w.release);
    // With the handle closed there is nothing to wait on, so the flag is polled for about a second
    // at least. Once it is up, the routine is done with the event and it can be closed.
    for (int i = 0; i < 500 && !w.passed; ++i)
        Sleep(2);
    EXPECT_TRUE(w.passed);
    CloseHandle(w.release);
}

TEST(Threads, CreationHooksFailTheNthCallOnce) {
    const DWORD eventsBefore = KavPlat_LiveEvents();
    // Counting starts at this call: the first creation works, the second fails and the third works
    // again. The failed one adds nothing to the live count, which therefore rises by 2.
    KavPlat_FailEventCreation(2);
    HANDLE first = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_NE(first, nullptr);
    SetLastError(0);
    EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    HANDLE third = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(KavPlat_LiveEvents(), eventsBefore + 2);
    CloseHandle(first);
    CloseHandle(third);
    EXPECT_EQ(KavPlat_LiveEvents(), eventsBefore);

    KavPlat_FailThreadCreation(1);
    EXPECT_EQ(CreateThread(nullptr, 0, returnArgument, nullptr, 0, nullptr), nullptr);
    // The hook was used up by the failure above, so this thread starts. The number 42 travels
    // inside the pointer and comes back as the exit code.
    HANDLE t = CreateThread(nullptr, 0, returnArgument, reinterpret_cast<LPVOID>(uintptr_t(42)), 0, nullptr);
    ASSERT_NE(t, nullptr);
    WaitForSingleObject(t, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 42u);
    CloseHandle(t);
    // No hook is armed any more. The suspended flag alone makes this creation fail.
    EXPECT_EQ(CreateThread(nullptr, 0, returnArgument, nullptr, CREATE_SUSPENDED, nullptr), nullptr);
}

TEST(MemoryStatus, HostFiguresAndTheInjectedPageFile) {
    MEMORYSTATUS m{};
    GlobalMemoryStatus(&m);
    EXPECT_EQ(m.dwLength, sizeof(MEMORYSTATUS));
    EXPECT_GT(m.dwTotalPhys, 0u);
    EXPECT_LE(m.dwAvailPhys, m.dwTotalPhys);
    EXPECT_GE(m.dwAvailPageFile, m.dwAvailPhys);
    // The injected figure replaces the host's until SIZE_T(-1) takes it back, which keeps 4096
    // from reaching later users of the call.
    KavPlat_SetAvailablePageFile(4096);
    GlobalMemoryStatus(&m);
    EXPECT_EQ(m.dwAvailPageFile, 4096u);
    KavPlat_SetAvailablePageFile(SIZE_T(-1));
    GlobalMemoryStatus(&m);
    EXPECT_GT(m.dwAvailPageFile, 4096u);
}

} // namespace
