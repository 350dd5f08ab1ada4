// infobot-sample-pages: the page server of "infobot --sample-pages". It serves the bundled
// sample pages on 127.0.0.1 at a free port, writes where ("127.0.0.1:PORT") as one line on
// its standard output, and serves until its standard input ends (the bot closed it, or the
// bot ended however it ended) or SIGTERM or SIGINT comes. It takes no arguments.

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "sample_site/page_server.h"
#include "sample_site/sample_site.h"

namespace {

// Waits until standard input ends, is closed, or fails.
void WaitForEndOfInput() {
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Whatever is written to it means nothing: only its end counts.
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return;
    }
}

}  // namespace

int main(int argc, char**) {
    if (argc > 1) {
        std::fputs("usage: infobot-sample-pages (started by infobot --sample-pages)\n", stderr);
        return 2;
    }
    // A stop signal ends the process as it stands: there is nothing to save. A shell may have
    // started it with them ignored.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // A reader that is gone shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    infobot::PageServer server(infobot::AnswerFromSamplePages);
    if (!server.ok()) {
        std::fputs("infobot-sample-pages: cannot listen on 127.0.0.1\n", stderr);
        return 1;
    }
    if (std::printf("%s\n", server.host().c_str()) < 0 || std::fflush(stdout) != 0) return 1;
    WaitForEndOfInput();
    // Ending at once spares waiting for the server's threads on open keep-alive connections.
    std::_Exit(0);
}
