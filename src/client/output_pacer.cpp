/*
 * Counts the lines that may go as tokens: Reset fills the bucket, Refill adds the share for the
 * time passed, and Spend takes one token for a line sent.
 */
#include "client/output_pacer.h"

#include <algorithm>

namespace client {

OutputPacer::OutputPacer(int burst, double interval)
    : burst_(std::max(burst, 1)), interval_(interval) {}

void OutputPacer::Reset(double now) {
    tokens_ = burst_;
    at_ = now;
}

void OutputPacer::Unpace() { unpaced_ = true; }

double OutputPacer::Interval() const { return unpaced_ ? 0.0 : std::max(interval_, 0.0); }

void OutputPacer::Refill(double now) {
    const double interval = Interval();
    tokens_ = interval <= 0 ? burst_ : std::min<double>(burst_, tokens_ + (now - at_) / interval);
    at_ = now;
}

void OutputPacer::Spend() {
    // Without pacing the bucket never runs dry.
    if (Interval() > 0) tokens_ -= 1;
}

// With 0.25 tokens and an interval of 2 seconds, the missing 0.75 takes 1.5 seconds.
double OutputPacer::Delay() const { return Ready() ? 0.0 : (1 - tokens_) * Interval(); }

}  // namespace client
