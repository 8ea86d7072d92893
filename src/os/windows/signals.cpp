#include "os/signals.h"

#include <windows.h>

#include <csignal>

#include "run/run_end.h"

namespace fdbutil {
namespace {

// The events of the console arrive on a thread of their own. Ctrl-C is a key: where the
// console sends it as an event all the same (Wine does), the event is noted for the console
// to take as that key. Ctrl-Break, the console's close, logoff and shutdown end the program
// as SIGTERM ends it on POSIX.
constexpr int kTermination = SIGTERM;
// How often a call of the main thread that waits is cut short once a termination has been
// noted, and how long the console's close waits for the end. After a close, logoff or
// shutdown the system ends the process some five seconds after the event, and the console's
// calls may wait or fail meanwhile: the restore at the end goes on past each one, and with a
// dozen of them cut short a quarter of a second apart at worst, it ends within the four
// seconds that the handler gives it.
constexpr DWORD kInterruptMilliseconds = 250;
constexpr DWORD kCloseWaitMilliseconds = 4000;

std::atomic<int> pendingTermination = 0;
std::atomic<bool> consoleInterrupt = false;
bool endingOnSignal = false;
// Set by every note, so that a wait that began just after the last look at the notes still
// wakes up; manual reset, cleared by the safe point.
HANDLE wakeEvent = nullptr;
// The main thread, whose calls that wait are cut short as a signal cuts them elsewhere.
HANDLE mainThread = nullptr;

void WakeUp() {
  if (wakeEvent != nullptr) SetEvent(wakeEvent);
  signal_notes::waiting.store(1, std::memory_order_relaxed);
}

// A read of a pipe or a write to one that takes nothing would keep the main thread from its
// next safe point for good: it is cancelled, and the call sees ERROR_OPERATION_ABORTED.
void InterruptMainThread(bool untilItEnds) {
  for (DWORD waited = 0; untilItEnds || waited < kCloseWaitMilliseconds;
       waited += kInterruptMilliseconds) {
    if (mainThread != nullptr) CancelSynchronousIo(mainThread);
    Sleep(kInterruptMilliseconds);
  }
}

BOOL WINAPI NoteConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT) {
    consoleInterrupt.store(true);
    WakeUp();
    return TRUE;
  }
  int expected = 0;
  pendingTermination.compare_exchange_strong(expected, kTermination);
  WakeUp();
  // After a close, logoff or shutdown the process ends when the handler returns: the main
  // thread gets that long to end the run itself. After Ctrl-Break it goes on, until the
  // main thread ends it.
  InterruptMainThread(event == CTRL_BREAK_EVENT);
  return TRUE;
}

}  // namespace

namespace signal_notes {

std::atomic<int> waiting = 0;

void ActOnNotes() {
  waiting.store(0, std::memory_order_relaxed);
  if (wakeEvent != nullptr) ResetEvent(wakeEvent);
  const int termination = pendingTermination.load();
  if (termination != 0 && !endingOnSignal) {
    endingOnSignal = true;
    EndRun({RunEnding::Cause::kSignal, {}, termination});
  }
}

}  // namespace signal_notes

void InstallSignalHandlers() {
  wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(NoteConsoleEvent, TRUE);
}

NativeHandle SignalWakeHandle() {
  return wakeEvent == nullptr ? kNoHandle : reinterpret_cast<NativeHandle>(wakeEvent);
}

bool TakeConsoleInterrupt() {
  return consoleInterrupt.exchange(false);
}

void SleepServicingSignals(std::chrono::milliseconds pause) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(pause.count());
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    const DWORD left = static_cast<DWORD>(end - now);
    if (wakeEvent == nullptr) {
      Sleep(left);
      return;
    }
    if (WaitForSingleObject(wakeEvent, left) == WAIT_OBJECT_0) signal_notes::ActOnNotes();
  }
}

// The console tells of its new size among its input events, and nothing stops the program.
bool TakeRepaintRequest() {
  return false;
}

bool EndingOnSignal() {
  return endingOnSignal;
}

void EndBySignal(int signal) {
  ExitProcess(static_cast<UINT>(128 + signal));
}

}  // namespace fdbutil
