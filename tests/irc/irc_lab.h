#pragma once

// A loopback IRC network with services for the tests: InspIRCd 3 and atheme, started by the
// scripts in tests/irc/lab (TLS from a throw-away CA, SASL, the accounts alice, bob, lice
// and infobot, each with the password NAME-lab-pass, and a client certificate for infobot).

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "irc/irc_support.h"

namespace infobot::irctest {

class IrcLab {
public:
    static bool Available() {
        return ::access("/usr/sbin/inspircd", X_OK) == 0 &&
               ::access("/usr/bin/atheme-services", X_OK) == 0 &&
               std::system("command -v python3 >/dev/null && command -v openssl >/dev/null") == 0;
    }

    // Starts the network on four free ports in a private folder; ok() tells whether it runs.
    IrcLab() {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("infobot-irclab-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // The daemons run as nobody when the tests run as root: the folder must be theirs.
        ::chmod(dir_.c_str(), 0755);
        for (int attempt = 0; attempt < 5 && !ok_; ++attempt) {
            base_ = FreePort();
            if (base_ < 1024 || base_ > 65530) continue;
            const std::string command = std::string(INFOBOT_IRC_LAB_DIR) + "/start " +
                                        std::to_string(base_) + " " + dir_.string() + " > " +
                                        (dir_ / "start.out").string() + " 2>&1";
            ok_ = std::system(command.c_str()) == 0;
        }
    }
    ~IrcLab() {
        if (ok_) {
            const std::string command =
                std::string(INFOBOT_IRC_LAB_DIR) + "/stop " + dir_.string() + " > /dev/null 2>&1";
            [[maybe_unused]] const int ignored = std::system(command.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    IrcLab(const IrcLab&) = delete;
    IrcLab& operator=(const IrcLab&) = delete;

    bool ok() const { return ok_; }
    std::uint16_t plain_port() const { return base_; }
    std::uint16_t tls_port() const { return static_cast<std::uint16_t>(base_ + 1); }
    // TLS with a certificate for another name, from the same CA.
    std::uint16_t wrong_name_port() const { return static_cast<std::uint16_t>(base_ + 3); }
    std::string ca_file() const { return (dir_ / "ca-cert.pem").string(); }
    // A client certificate whose fingerprint the account infobot knows (SASL EXTERNAL).
    std::string client_cert() const { return (dir_ / "client-cert.pem").string(); }
    std::string client_key() const { return (dir_ / "client-key.pem").string(); }
    const std::filesystem::path& dir() const { return dir_; }
    static std::string PasswordOf(const std::string& account) { return account + "-lab-pass"; }

private:
    std::filesystem::path dir_;
    std::uint16_t base_ = 0;
    bool ok_ = false;
};

}  // namespace infobot::irctest
