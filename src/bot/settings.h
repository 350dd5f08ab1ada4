#pragma once

// The bot's settings: the commands page, the hosts of the web lookups and the protected
// names. Each has a default; an INI file and command-line overrides change them.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace infobot {

class Settings {
public:
    // Starts with every key at its default.
    Settings();

    // Returns the value of key; empty for an unknown key.
    const std::string& Get(std::string_view key) const;
    // Sets a known key; returns false (and changes nothing) for an unknown key.
    bool Set(std::string_view key, std::string value);
    // Reads "key=value" and sets it; returns false when it is not of that form or the key
    // is unknown.
    bool SetFromText(std::string_view assignment);

    // Reads an INI text: key = value lines, "#" or ";" comments, [section] headers ignored.
    // Returns the problems found, one line each, for the operator's log; good lines apply.
    std::vector<std::string> LoadIni(std::string_view text);

    // The protected names, split at commas, each trimmed of blanks.
    std::vector<std::string> ProtectedNames() const;

    // The known keys with their defaults, in a fixed order (for --help).
    static const std::vector<std::pair<std::string, std::string>>& Defaults();

private:
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace infobot
