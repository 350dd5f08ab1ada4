/*
 * Checks the operator's password, counts failed logins and keeps the open sessions, all in memory.
 * Callers pass in the time in seconds, so both classes judge age by comparing stamps and drop old
 * entries only when they are called. A login asks Allowed first, then compares with SameSecret,
 * and goes on to either Failed or Open; later requests go through Find. Neither class locks, so
 * callers must not let their calls overlap.
 */
#include "operator_page/auth.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace infobot::operator_page {

bool SameSecret(std::string_view a, std::string_view b) {
    // Every byte of the longer text is looked at, whatever the first difference.
    const std::size_t n = std::max(a.size(), b.size());
    // Unequal lengths count as a difference from the start, since padding with zeros alone would
    // make "a" equal to "a" followed by a NUL.
    unsigned difference = a.size() == b.size() ? 0U : 1U;
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

std::string RandomToken() {
    std::array<unsigned char, 32> bytes{};
    std::size_t got = 0;
    // getrandom may hand over fewer bytes than asked, so the loop carries on from got until all 32
    // are there.
    while (got < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) throw std::runtime_error("no random bytes for a session token");
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : bytes) {
        token += kHex[byte >> 4];
        token += kHex[byte & 0xF];
    }
    return token;
}

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& password) {
    // Read once at start-up; the password is never logged.
    std::ifstream in(path, std::ios::binary);
    if (!in || !std::getline(in, password)) return "cannot read operator_password_file " + path;
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty() || password.find('\0') != std::string::npos) {
        return "operator_password_file " + path + " holds no usable password";
    }
    return std::nullopt;
}

bool LoginLimiter::Allowed(const std::string& address, double now, double& retry_after) {
    Prune(now);
    if (now - all_.start >= kWindowSeconds) all_ = {now, 0};
    const auto it = addresses_.find(address);
    const Window* window = it == addresses_.end() ? nullptr : &it->second;
    if (window != nullptr && window->failures >= kFailures) {
        // With a window begun at 100 and now at 130, 100 + 60 - 130 leaves 30 seconds to wait.
        retry_after = window->start + kWindowSeconds - now;
        return false;
    }
    if (all_.failures >= kGlobalFailures) {
        retry_after = all_.start + kWindowSeconds - now;
        return false;
    }
    return true;
}

void LoginLimiter::Failed(const std::string& address, double now) {
    ++WindowOf(address, now).failures;
    if (now - all_.start >= kWindowSeconds) all_ = {now, 0};
    ++all_.failures;
}

LoginLimiter::Window& LoginLimiter::WindowOf(const std::string& address, double now) {
    Window& window = addresses_[address];
    // A fresh entry has start 0 and is recognised by its zero failures; otherwise a first failure
    // at 10 would get a window ending at 60 instead of 70.
    if (window.failures == 0 || now - window.start >= kWindowSeconds) window = {now, 0};
    return window;
}

void LoginLimiter::Prune(double now) {
    std::erase_if(addresses_,
                  [now](const auto& entry) { return now - entry.second.start >= kWindowSeconds; });
}

std::string Sessions::Open(const std::string& address, double now) {
    std::erase_if(sessions_,
                  [now](const auto& entry) { return now - entry.second.last_used > kIdleSeconds; });
    if (sessions_.size() >= kMaxSessions) {
        // The session used longest ago makes room.
        const auto oldest = std::min_element(
            sessions_.begin(), sessions_.end(),
            [](const auto& a, const auto& b) { return a.second.last_used < b.second.last_used; });
        sessions_.erase(oldest);
    }
    std::string token = RandomToken();
    sessions_[token] = PageSession{RandomToken(), address, now};
    return token;
}

// The pointer leads into the map and lasts only until its entry is erased, so use or copy it
// before another call.
const PageSession* Sessions::Find(const std::string& token, double now) {
    const auto it = sessions_.find(token);
    if (it == sessions_.end()) return nullptr;
    if (now - it->second.last_used > kIdleSeconds) {
        sessions_.erase(it);
        return nullptr;
    }
    it->second.last_used = now;
    return &it->second;
}

void Sessions::Close(const std::string& token) { sessions_.erase(token); }

}  // namespace infobot::operator_page
