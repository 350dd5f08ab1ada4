#pragma once

// SIGINT, SIGTERM and SIGHUP ask for the orderly shut-down in every face of the program. The
// handler only notes the request and writes a byte to a pipe, so that a wait on the pipe's
// descriptor (poll, a Qt socket notifier) wakes at once; the faces test StopRequested()
// between steps and run the shut-down sequence from their own loop.

namespace infobot {

// Installs the handlers, once: main calls it first, before anything is loaded, so a stop
// that comes during the start-up is kept for the face to honour. SIGUSR1 asks for a save
// (TakeSaveRequest); SIGPIPE, SIGUSR2 and SIGALRM are ignored (a closed socket is an error to
// handle, and none of them is a reason to die). Calling it again keeps what came.
void InstallStopSignals();

// Whether SIGUSR1 asked for the data files to be saved since the last call (never on
// Windows).
bool TakeSaveRequest();

// From now on SIGHUP asks for the settings to be read again (TakeReloadRequest) instead of a
// stop: for the headless face, which has no terminal to lose.
void SetReloadOnHangUp(bool reload);

// Whether SIGHUP asked for the settings to be read again since the last call.
bool TakeReloadRequest();

// Whether a stop signal came since InstallStopSignals.
bool StopRequested();

// The number of the first stop signal that came, or 0.
int StopSignalNumber();

// A descriptor that can be read once a stop signal came; -1 before InstallStopSignals.
int StopSignalFd();

// A descriptor that can be read when a stop signal came, input can be read or wake (when not
// -1) can be read, for a wait that takes one descriptor; InputReady tells about the input.
class StopOrInput {
public:
    explicit StopOrInput(int input, int wake = -1);
    ~StopOrInput();
    StopOrInput(const StopOrInput&) = delete;
    StopOrInput& operator=(const StopOrInput&) = delete;

    int fd() const { return fd_; }
    // Whether the input can be read now without blocking.
    bool InputReady() const;

private:
    int input_;
    int fd_ = -1;
    bool own_fd_ = false;
};

}  // namespace infobot
