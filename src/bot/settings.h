#pragma once

// The bot's settings: the commands page, the hosts of the web lookups, the protected names
// and the switches ticked at start. Each has a default; an INI file and command-line
// overrides change them, and a mistake in either is refused rather than guessed at.
//
// The INI file: "key = value" lines; blanks around key and value are dropped. A line whose
// first non-blank character is '#' or ';' is a comment, and so is the rest of a value line
// from a '#' or ';' that follows a blank or tab ("x = 1  # one"); a '#' or ';' inside a
// value ("http://host/page#top") stays. "[section]" lines are allowed and ignored.
//
// A renamed key still works under its old name, which stands for the new one everywhere;
// each old name used leaves a warning that names the new key.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace infobot {

class Settings {
public:
    // Starts with every key at its default.
    Settings();

    // Returns the value of key (or of the key an old name stands for); empty for an
    // unknown key.
    const std::string& Get(std::string_view key) const;
    // Returns the name key was last set under: its old name when it came under that one,
    // else key (so that a mistake is told in the user's words).
    std::string_view NameGiven(std::string_view key) const;
    // The warnings about keys set under their old names, one per old name, in order.
    const std::vector<std::string>& Warnings() const { return warnings_; }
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
    // The renamed keys: each old name with the key it now stands for.
    static const std::vector<std::pair<std::string, std::string>>& RenamedKeys();
    // Returns the key that key stands for: the new name for an old one, else key itself.
    static std::string_view CurrentName(std::string_view key);
    // Returns why value is no good for key, or empty when it is good (or key takes any text).
    static std::string CheckValue(std::string_view key, std::string_view value);

private:
    // Notes that the key current was set under the name given.
    void NoteName(std::string_view given, std::string_view current);

    std::map<std::string, std::string, std::less<>> values_;
    std::map<std::string, std::string, std::less<>> old_names_;  // key -> old name it came under
    std::vector<std::string> warnings_;
};

}  // namespace infobot
