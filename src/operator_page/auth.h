#pragma once

// Who may use the operator page: the password compared in constant time, a limit on
// failed logins, and the sessions that a login opens (a cookie token and a CSRF token each).

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace infobot::operator_page {

// Whether a and b are equal, in a time that depends on their lengths only.
bool SameSecret(std::string_view a, std::string_view b);

// 32 random bytes from the system's generator, as 64 hexadecimal digits.
std::string RandomToken();

// Reads the page's password: the first line of the file at path, without its line break.
// Returns the reason when it cannot be used.
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& password);

// Failed logins per address: after kFailures in kWindowSeconds the address is refused until
// the window ends; kGlobalFailures failures from all addresses together in a window refuse
// everyone (many addresses guessing at once).
class LoginLimiter {
public:
    static constexpr int kFailures = 5;
    static constexpr int kGlobalFailures = 50;
    static constexpr double kWindowSeconds = 60;

    // Whether address may try now; else seconds until it may.
    bool Allowed(const std::string& address, double now, double& retry_after);
    void Failed(const std::string& address, double now);

private:
    struct Window {
        double start = 0;
        int failures = 0;
    };
    // The window of address at now, a new one when the old has passed.
    Window& WindowOf(const std::string& address, double now);
    void Prune(double now);

    std::map<std::string, Window> addresses_;
    Window all_;
};

struct PageSession {
    std::string csrf;
    std::string address;  // where the login came from, for the log
    double last_used = 0;
};

// The open sessions by cookie token.
class Sessions {
public:
    static constexpr double kIdleSeconds = 8 * 3600;
    static constexpr std::size_t kMaxSessions = 64;

    // Opens a session; returns its cookie token.
    std::string Open(const std::string& address, double now);
    // The session of token, still alive at now (its idle time restarts), or nullptr.
    const PageSession* Find(const std::string& token, double now);
    void Close(const std::string& token);

private:
    std::map<std::string, PageSession> sessions_;
};

}  // namespace infobot::operator_page
