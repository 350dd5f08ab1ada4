#pragma once

// SIGINT, SIGTERM and SIGHUP ask for the orderly shut-down in every face of the program. The
// handler only notes the request and writes a byte to a pipe, so that a wait on the pipe's
// descriptor (poll, a Qt socket notifier) wakes at once; the faces test StopRequested()
// between steps and run the shut-down sequence from their own loop.

namespace infobot {

// Installs the handlers (SIGPIPE is ignored too: a closed socket is an error to handle, not
// a reason to die). Calling it again forgets an earlier request.
void InstallStopSignals();

// Whether a stop signal came since InstallStopSignals.
bool StopRequested();

// The number of the first stop signal that came, or 0.
int StopSignalNumber();

// A descriptor that can be read once a stop signal came; -1 before InstallStopSignals.
int StopSignalFd();

// A descriptor that can be read when a stop signal came or input can be read, for a wait that
// takes one descriptor; InputReady tells which.
class StopOrInput {
public:
    explicit StopOrInput(int input);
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
