/*
 * Compares the live settings with freshly read ones, takes over the values that can change now,
 * and sorts the changed keys into two lists for the log lines.
 */
#include "app/settings_reload.h"

namespace infobot {
namespace {

std::string Listed(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : ", ") + key;
    return text;
}

}  // namespace

bool NeedsRestart(const std::string& key) {
    // The connection and its identity, and the operator page, are made once, at start.
    return key.starts_with("irc_") || key.starts_with("operator_");
}

SettingsReload ApplySettings(Settings& live, const Settings& fresh) {
    SettingsReload reload;
    // Only keys that have a default are compared; any other key in fresh is passed over.
    for (const auto& [key, default_value] : Settings::Defaults()) {
        const std::string& next = fresh.Get(key);
        if (live.Get(key) == next) continue;
        if (NeedsRestart(key)) {
            // live keeps the old value, so a later reload of the same settings lists the key
            // again.
            reload.need_restart.push_back(key);
        } else {
            live.Set(key, next);
            reload.applied.push_back(key);
        }
    }
    return reload;
}

std::vector<std::string> ReloadReport(const SettingsReload& reload) {
    std::vector<std::string> lines;
    lines.push_back(reload.applied.empty()
                        ? "settings read again: nothing to change"
                        : "settings read again: now in use: " + Listed(reload.applied));
    // When only such keys changed, this line follows the one that says "nothing to change".
    if (!reload.need_restart.empty()) {
        lines.push_back("settings changed that take a restart (the old values hold until then): " +
                        Listed(reload.need_restart));
    }
    return lines;
}

}  // namespace infobot
