#pragma once

// A pipe that another thread writes a byte to, so a face asleep in poll wakes at once (a task
// posted to the bot's thread by the operator page).

namespace infobot {

class WakePipe {
public:
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    // The end to wait on; -1 when the pipe could not be made (then waits just time out).
    int fd() const { return read_; }
    // From any thread: makes fd readable.
    void Wake();
    // Takes what the wakes wrote, so the next wait sleeps again.
    void Drain();

private:
    int read_ = -1;
    int write_ = -1;
};

}  // namespace infobot
