#pragma once

// Paces the lines a room service sends, so that a network's flood limit never throws the bot
// out: a burst of lines goes at once, then one line every interval seconds (a bucket of
// burst lines, refilled at one line per interval). Any room service can use it.

namespace client {

class OutputPacer {
public:
    // burst below 1 counts as 1; an interval of 0 (or less) sends without pacing.
    OutputPacer(int burst, double interval);

    // A new connection: the whole burst is available from now (seconds).
    void Reset(double now);
    // From now on, lines go without pacing (the last words at shut-down).
    void Unpace();
    // Brings the bucket up to date at now.
    void Refill(double now);
    // Returns whether a line may go now (as of the last Refill).
    bool Ready() const { return tokens_ >= 1; }
    // One line has gone out.
    void Spend();
    // Returns the seconds from the last Refill until the next line may go; 0 when one may now.
    double Delay() const;

private:
    // The seconds between paced lines now; 0 without pacing.
    double Interval() const;

    int burst_;
    double interval_;
    double tokens_ = 0;
    double at_ = 0;
    bool unpaced_ = false;
};

}  // namespace client
