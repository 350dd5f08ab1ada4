#pragma once

// Reading the settings again while the bot runs (SIGHUP, headless): what the bot reads at
// each use changes at once, and the room takes new pacing and flood limits; what was built
// from the settings at start (the connection, the operator page) waits for the next start.

#include <string>
#include <vector>

#include "bot/settings.h"

namespace infobot {

struct SettingsReload {
    // Keys whose new value now holds.
    std::vector<std::string> applied;
    // Keys changed in the file that only a restart puts to use; they keep their old value.
    std::vector<std::string> need_restart;
};

// Whether a change of key takes a restart.
bool NeedsRestart(const std::string& key);

// Puts fresh's values into live, key by key, where they differ and can change now.
SettingsReload ApplySettings(Settings& live, const Settings& fresh);

// The log lines that tell of a reload.
std::vector<std::string> ReloadReport(const SettingsReload& reload);

}  // namespace infobot
