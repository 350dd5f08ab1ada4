#pragma once

// The bot's settings: the commands page, the hosts of the web lookups, the protected names
// and the switches ticked at start. Each has a default; an INI file and command-line
// overrides change them, and a mistake in either is refused rather than guessed at.
//
// The INI file: "key = value" lines; blanks around key and value are dropped. A line whose
// first non-blank character is '#' or ';' is a comment, and so is the rest of a value line
// from a '#' or ';' that follows a blank or tab ("x = 1  # one"); a '#' or ';' inside a
// value ("http://host/page#top") stays. "[section]" lines are allowed and ignored.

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
    // Sets key to value when both are good; returns the mistake (unknown key, bad value)
    // otherwise, and changes nothing.
    std::string Assign(std::string_view key, std::string_view value);
    // Reads "key=value" (as given to --set) and assigns it; returns the mistake, if any.
    std::string AssignFromText(std::string_view assignment);
    // Reads "key=value" and sets it without checking the value; returns false when it is
    // not of that form or the key is unknown.
    bool SetFromText(std::string_view assignment);

    // Reads an INI text. Returns its mistakes, each "line N: " and what is wrong, naming
    // the key; the good lines apply.
    std::vector<std::string> LoadIni(std::string_view text);

    // The protected names, split at commas, each trimmed of blanks.
    std::vector<std::string> ProtectedNames() const;
    // The numbers of the switches ticked at start, from "switches" (as "1,3-5,7").
    std::vector<int> TickedSwitches() const;

    // The known keys with their defaults, in a fixed order (for --help and the samples).
    static const std::vector<std::pair<std::string, std::string>>& Defaults();
    // Returns why value is no good for key, or empty when it is good (or key takes any text).
    static std::string CheckValue(std::string_view key, std::string_view value);

private:
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace infobot
