#include "app/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace infobot {
namespace {

volatile std::sig_atomic_t stop_signal = 0;
volatile std::sig_atomic_t save_signal = 0;
volatile std::sig_atomic_t reload_on_hangup = 0;
volatile std::sig_atomic_t reload_signal = 0;
int pipe_read = -1;
int pipe_write = -1;

extern "C" void NoteStop(int signal) {
    // Without a terminal to lose, a hang-up asks for the settings to be read again.
    if (signal == SIGHUP && reload_on_hangup != 0) {
        reload_signal = 1;
        return;
    }
    const int saved = errno;
    if (stop_signal == 0) stop_signal = signal;
    if (pipe_write >= 0) {
        const char byte = 1;
        // A full pipe already wakes every waiter; nothing more to do.
        [[maybe_unused]] const ssize_t ignored = ::write(pipe_write, &byte, 1);
    }
    errno = saved;
}

extern "C" void NoteSave(int /*signal*/) { save_signal = 1; }

}  // namespace

void InstallStopSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        pipe_read = ends[0];
        pipe_write = ends[1];
    }
    struct sigaction save {};
    save.sa_handler = NoteSave;
    sigemptyset(&save.sa_mask);
    save.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &save, nullptr);
    struct sigaction action {};
    action.sa_handler = NoteStop;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes elsewhere carry on; the waits watch the pipe.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    for (const int signal : {SIGPIPE, SIGUSR2, SIGALRM}) std::signal(signal, SIG_IGN);
}

bool TakeSaveRequest() {
    if (save_signal == 0) return false;
    save_signal = 0;
    return true;
}

void SetReloadOnHangUp(bool reload) { reload_on_hangup = reload ? 1 : 0; }

bool TakeReloadRequest() {
    if (reload_signal == 0) return false;
    reload_signal = 0;
    return true;
}

bool StopRequested() { return stop_signal != 0; }

int StopSignalNumber() { return stop_signal; }

int StopSignalFd() { return pipe_read; }

StopOrInput::StopOrInput(int input, int wake) : input_(input), fd_(input) {
    const int stop = StopSignalFd();
    if (stop < 0) return;
    const int set = ::epoll_create1(EPOLL_CLOEXEC);
    if (set < 0) return;
    epoll_event event{};
    event.events = EPOLLIN;
    if (::epoll_ctl(set, EPOLL_CTL_ADD, stop, &event) != 0) {
        ::close(set);
        return;
    }
    // A regular file cannot be watched (it is always ready): then the input itself is waited
    // on, which never blocks, and a stop is seen at the next turn.
    if (input >= 0 && ::epoll_ctl(set, EPOLL_CTL_ADD, input, &event) != 0) {
        ::close(set);
        return;
    }
    if (wake >= 0 && ::epoll_ctl(set, EPOLL_CTL_ADD, wake, &event) != 0) {
        ::close(set);
        return;
    }
    fd_ = set;
    own_fd_ = true;
}

StopOrInput::~StopOrInput() {
    if (own_fd_) ::close(fd_);
}

bool StopOrInput::InputReady() const {
    if (input_ < 0) return false;
    pollfd p{input_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace infobot
