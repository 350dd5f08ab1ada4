// Stop requests on Windows: Ctrl+C, Ctrl+Break, closing the console window, logging off
// and shutting down reach the program through SetConsoleCtrlHandler. The handler runs on a
// thread of its own, so it only notes the request; the faces look at StopRequested().

#include <atomic>

#include "app/stop_signals.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace infobot {
namespace {

std::atomic<int> stop_event{0};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    int expected = 0;
    // The event's number plus one, so that Ctrl+C (0) counts as a request.
    stop_event.compare_exchange_strong(expected, static_cast<int>(event) + 1);
    // Handled: the orderly shut-down follows. (For a closing window Windows ends the
    // process some seconds after this returns.)
    return TRUE;
}

}  // namespace

void InstallStopSignals() {
    static const bool installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != FALSE;
    (void)installed;
}

bool StopRequested() { return stop_event.load() != 0; }

bool TakeSaveRequest() { return false; }

void SetReloadOnHangUp(bool /*reload: Windows has no SIGHUP*/) {}

bool TakeReloadRequest() { return false; }

int StopSignalNumber() { return stop_event.load(); }

int StopSignalFd() { return -1; }

StopOrInput::StopOrInput(int input, int /*wake*/) : input_(input) {}

StopOrInput::~StopOrInput() = default;

bool StopOrInput::InputReady() const { return false; }

}  // namespace infobot
