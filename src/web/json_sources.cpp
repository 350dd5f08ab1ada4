/*
 * Turns a zip code, word or first name into a one-line chat reply by asking JSON services over
 * HTTP. A lookup builds its address from a site's base and the percent-encoded term, and FetchJson
 * reduces the fetch, the status, the shape check and the parse to an Outcome. The fields are then
 * read through small accessors that treat a missing or mistyped value as absent, so no lookup
 * depends on the service keeping its format. HTML definitions go through PlainText before they are
 * searched or shortened, and HtmlSafe escapes service text last. The requests share the fetcher's
 * budget, which matters for the weather, where the second request needs the coordinates from the
 * first.
 */
#include "web/json_sources.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "common/text.h"
#include "web/url.h"

namespace infobot {
namespace {

using nlohmann::json;

// Longest text taken from an answer into a reply; the room's lines are short.
constexpr std::size_t kMaxDefinition = 400;
// The limit for short fields: place and state names, the parts of a first name's entry, and single
// words in a thesaurus list.
constexpr std::size_t kMaxName = 60;
// Words of a synonym or antonym list.
constexpr int kMaxWords = 20;
// The shape of an answer the parser is given. A parsed value costs some fifty times the
// bytes of its text ("[" is one byte, an array of it eighty), so a 4 MB answer of nested or
// tiny values would take hundreds of megabytes; the services' real answers nest less than
// ten deep and hold at most a few thousand values.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxValues = 100'000;

// Returns why text is no answer to parse (too deep, too many values); empty when it may be
// parsed. Counts brackets and commas outside strings: one pass, nothing allocated.
std::string ShapeProblem(std::string_view text) {
    // Brackets inside strings must not count, so the scan follows the string state. The limits are
    // inclusive: depth 64 passes and 65 is refused.
    int depth = 0;
    // Starts at one for the outermost value. Each opening bracket then stands for a first element
    // and each comma for a further one: "[1,2,3]" gives 1 + 1 + 2 = 4, the array and its three
    // numbers. Empty containers count one too many, so well-formed text is never undercounted.
    std::size_t values = 1;
    bool in_string = false;
    bool escaped = false;
    for (const char ch : text) {
        if (in_string) {
            // A backslash covers exactly one following character, so the quote in "a\"]" does not
            // end the string and its bracket stays uncounted.
            if (escaped)
                escaped = false;
            else if (ch == '\\')
                escaped = true;
            else if (ch == '"')
                in_string = false;
            continue;
        }
        switch (ch) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > kMaxDepth) {
                    return "the answer is nested deeper than " + std::to_string(kMaxDepth);
                }
                ++values;
                break;
            case ']':
            case '}':
                // A stray closing bracket leaves the depth at zero instead of making it negative,
                // which would let later nesting exceed the limit. The parser rejects such text
                // anyway.
                if (depth > 0) --depth;
                break;
            case ',':
                ++values;
                break;
            default:
                // Continues the loop, not just the switch: other characters change no count, so
                // the limit test below is skipped for them.
                continue;
        }
        if (values > kMaxValues) {
            return "the answer holds more than " + std::to_string(kMaxValues) + " values";
        }
    }
    return {};
}

// Starts as kFailed, so an early return in FetchJson reports failure without setting anything. The
// document may be read only when outcome is kFound; otherwise it is null or a discarded value.
struct JsonAnswer {
    Outcome outcome = Outcome::kFailed;
    json document;
};

// Fetches url and reads its answer as JSON. A 404 is the service's "not known" when
// missing_is_404; every other failure is logged.
JsonAnswer FetchJson(BudgetedFetcher& fetcher, const std::string& url, const LiveSite& site,
                     bool missing_is_404) {
    JsonAnswer answer;
    // Asks for left() at the time of the call, so a second lookup in the same command works with
    // what the first one left over.
    const FetchResult result = fetcher.Fetch(url, {fetcher.left(), site.user_agent});
    if (!result.ok()) return answer;  // the budget has logged why
    // Tested before the general status check, which would otherwise report an unknown word or zip
    // code as a failure of the service.
    if (missing_is_404 && result.status == 404) {
        answer.outcome = Outcome::kNotFound;
        return answer;
    }
    if (result.status < 200 || result.status > 299) {
        fetcher.Report(url, "HTTP status " + std::to_string(result.status));
        return answer;
    }
    // Has to come before json::parse, since its purpose is to refuse the text before memory is
    // spent on its values.
    if (const std::string problem = ShapeProblem(result.body); !problem.empty()) {
        fetcher.Report(url, problem);
        return answer;
    }
    // Without exceptions: a malformed answer is a value to test, never a throw.
    answer.document = json::parse(result.body, nullptr, false);
    if (answer.document.is_discarded()) {
        fetcher.Report(url, "the answer is not well-formed JSON");
        return answer;
    }
    answer.outcome = Outcome::kFound;
    return answer;
}

// Accepts a value of any type, so lookups can be chained without testing each level first. The
// pointer leads into object and is good only while that document lives unchanged.
const json* Member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Returns the string at key; nothing when it is missing or not a string.
std::optional<std::string> StringAt(const json& object, const char* key) {
    // A wrong type is treated like a missing key, because get<std::string>() throws on a value
    // that is not a string. The result is a copy and may outlive the document.
    const json* value = Member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Returns the number at key, given as a number or as decimal text; nothing otherwise.
std::optional<double> NumberAt(const json& object, const char* key) {
    const json* value = Member(object, key);
    if (value == nullptr) return std::nullopt;
    double number = 0;
    if (value->is_number()) {
        number = value->get<double>();
    } else if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        // The fixed format takes no exponent, and from_chars takes no leading blank or plus sign.
        // The whole text must be consumed: "40.7128" is a number, while "40.7N" and "1e3" stop
        // early and give nothing.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number,
                                                  std::chars_format::fixed);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    // from_chars also reads the words "inf" and "nan". Dropping them here lets callers use plain
    // range comparisons, which a NaN would slip through.
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// Returns the elements of the array at key; an empty array when there is none.
const json& ArrayAt(const json& object, const char* key) {
    // Static, because the function returns a reference: a local empty array would be gone before
    // the caller's loop began.
    static const json kEmpty = json::array();
    const json* value = Member(object, key);
    return value != nullptr && value->is_array() ? *value : kEmpty;
}

// Text from an answer, as it may stand in a reply that the room reads as HTML.
std::string HtmlSafe(std::string_view text, std::size_t max_chars) {
    std::string out;
    // The limit applies before escaping, so an escape is never cut in half, and the result can be
    // longer than max_chars: "<<<" with a limit of 2 becomes "&lt;&lt;". Control characters, line
    // breaks among them, become blanks to keep the reply on one line.
    for (const char ch : Left(text, max_chars)) {
        if (ch == '<')
            out += "&lt;";
        else if (ch == '>')
            out += "&gt;";
        else if (static_cast<unsigned char>(ch) < 0x20)
            out += ' ';
        else
            out += ch;
    }
    return out;
}

// The callers append a path that begins with a slash, so trailing slashes of a configured base are
// dropped to avoid a doubled one.
std::string Base(std::string_view base) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return std::string(base);
}

// Returns the nearest whole number as text; a blank for none or one beyond reason.
std::string Whole(std::optional<double> value) {
    // The range test must precede the cast, since converting a double that does not fit an integer
    // is undefined. In the default rounding mode halves go to the even neighbour: 72.5 gives "72"
    // and 73.5 gives "74".
    if (!value || std::fabs(*value) > 100000) return " ";
    return DecimalText(static_cast<long long>(std::nearbyint(*value)));
}

// snprintf cuts the text at the buffer's size. The callers keep well inside it by bounding the
// value first: coordinates up to 180 with four decimals, miles up to 1000 with one.
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Returns the speed in miles an hour of a value in unit (the forecast's unit names).
std::optional<double> ToMph(std::optional<double> speed, std::string_view unit) {
    if (!speed) return std::nullopt;
    // A missing unit counts as miles an hour because the forecast request asks for that unit. A
    // unit not listed here gives nothing, so the reply shows a blank instead of a misread number.
    if (unit.empty() || unit == "mp/h" || unit == "mph") return *speed;
    if (unit == "km/h") return *speed / 1.609344;
    // Metres a second to metres an hour, then to miles: 10 m/s is 36000 / 1609.344, about 22.4
    // mph.
    if (unit == "m/s") return *speed * 3600 / 1609.344;
    // A knot is 1.852 km/h: 10 kn is 18.52 km/h, about 11.5 mph.
    if (unit == "kn") return *speed * 1.852 / 1.609344;
    return std::nullopt;
}

std::string WindText(const json& current, const json& units) {
    const auto mph =
        ToMph(NumberAt(current, "wind_speed_10m"), StringAt(units, "wind_speed_10m").value_or(""));
    // An implausible speed is shown as a blank, like a missing one.
    if (!mph || *mph < 0 || *mph > 1000) return " ";
    const std::string speed = Whole(mph);
    // Compares the rounded text, so 0.4 mph is "Calm" too and the reply never says "at 0 Mph". A
    // speed of 12.3 from 225 degrees becomes "From SW at 12 Mph"; without a direction only "12
    // Mph" remains.
    if (speed == "0") return "Calm";
    const auto from = NumberAt(current, "wind_direction_10m");
    if (!from) return speed + " Mph";
    return "From " + std::string(CompassPoint(*from)) + " at " + speed + " Mph";
}

std::string VisibilityText(const json& current, const json& units) {
    const auto distance = NumberAt(current, "visibility");
    if (!distance || *distance < 0) return " ";
    // Metres are assumed when no unit is given: the request names units for temperature and wind
    // but not for visibility. A distance of 24140 m becomes "15.0 miles".
    const std::string unit = StringAt(units, "visibility").value_or("m");
    double miles = 0;
    if (unit == "m")
        miles = *distance / 1609.344;
    else if (unit == "ft")
        miles = *distance / 5280;
    else if (unit == "km")
        miles = *distance / 1.609344;
    else if (unit == "mi")
        miles = *distance;
    else
        return " ";
    if (miles > 1000) return " ";
    return Fixed(miles, 1) + " miles";
}

std::string ConditionText(const json& current) {
    const auto code = NumberAt(current, "weather_code");
    // Codes are whole numbers, so 2.5 is refused instead of being cut to 2. The bound keeps the
    // cast to int defined.
    if (!code || *code != std::floor(*code) || std::fabs(*code) > 1000) return " ";
    const std::string_view text = WeatherCodeText(static_cast<int>(*code));
    return text.empty() ? " " : std::string(text);
}

// A text that is a plain web address, safe inside an unquoted href; nothing otherwise.
std::optional<std::string> SafeLink(const json& entry) {
    // Returns the first address that meets all the conditions; an unsuitable one is passed over
    // and the next is tried. A blank or '>' would end an unquoted attribute, and bytes outside
    // printable ASCII are refused as well.
    for (const json& url : ArrayAt(entry, "sourceUrls")) {
        if (!url.is_string()) continue;
        const std::string& text = url.get_ref<const std::string&>();
        if (!StartsWith(text, "https://") && !StartsWith(text, "http://")) continue;
        if (text.size() > 300) continue;
        const bool plain = std::all_of(text.begin(), text.end(), [](char ch) {
            const auto b = static_cast<unsigned char>(ch);
            return b > 0x20 && b < 0x7F && ch != '"' && ch != '\'' && ch != '<' && ch != '>' &&
                   ch != '`';
        });
        if (plain) return text;
    }
    return std::nullopt;
}

// Whether word is single letters between periods: "e.g", "U.S", "a.m".
bool IsInitials(std::string_view word) {
    // Expects the word without its last period, as FirstSentence cuts it. A single letter is too
    // short here; FirstSentence tests single capitals itself.
    if (word.size() < 3) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const bool letter = std::isalpha(static_cast<unsigned char>(word[i])) != 0;
        // Even positions must hold letters and odd ones periods: "e.g" passes with e, period, g,
        // while "rye" fails at position 1.
        if (i % 2 == 0 ? !letter : word[i] != '.') return false;
    }
    // An odd length means the word ends in a letter, so "e.g." with its last period does not
    // qualify.
    return word.size() % 2 == 1;
}

}  // namespace

// Tries each period in turn and returns at the first that no rule excludes. In "A loaf, e.g. rye.
// Baked." the period inside "e.g" has no blank after it, the next follows initials, and the one
// after "rye" ends the sentence: "A loaf, e.g. rye."
std::string FirstSentence(std::string_view text) {
    // Words whose period is no sentence's end, lower-cased, without their last period.
    static constexpr std::array<std::string_view, 16> kAbbreviations = {
        "etc", "cf",  "viz", "vs", "approx", "esp", "incl", "st",
        "mr",  "mrs", "ms",  "dr", "jr",     "sr",  "prof", "fig"};
    for (std::size_t at = text.find('.'); at != std::string_view::npos;
         at = text.find('.', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] != ' ') continue;  // "1.6", "U.S.)"
        // Walks back to the start of the word before the period. An opening parenthesis counts as
        // a start too, so "(etc." yields "etc" and is found in the list.
        std::size_t word = at;
        while (word > 0 && text[word - 1] != ' ' && text[word - 1] != '(') --word;
        const std::string_view before = text.substr(word, at - word);
        if (before.size() == 1 && before[0] >= 'A' && before[0] <= 'Z') continue;  // "J. Smith"
        if (IsInitials(before)) continue;                                          // "e.g", "U.S"
        // The list is in lower case, so "Dr." and "dr." are treated alike. An abbreviation that
        // really closes a sentence is passed over as well, and the text then runs on to the next
        // period.
        const std::string lower = LCase(before);
        if (std::find(kAbbreviations.begin(), kAbbreviations.end(), lower) !=
            kAbbreviations.end()) {
            continue;
        }
        return std::string(text.substr(0, at + 1));
    }
    return std::string(text);
}

std::string LiveUserAgent(std::string_view agent, std::string_view contact) {
    const std::string trimmed = TrimBlanks(contact);
    if (trimmed.empty()) return std::string(agent);
    // With contact "ops", "bot/1.0 (chat)" becomes "bot/1.0 (chat; ops)", "bot/1.0" becomes
    // "bot/1.0 (ops)", and an empty agent gives "(ops)" without a leading blank.
    if (agent.ends_with(")")) {
        return std::string(agent.substr(0, agent.size() - 1)) + "; " + trimmed + ")";
    }
    return std::string(agent) + (agent.empty() ? "(" : " (") + trimmed + ")";
}

bool IsWikimediaSite(std::string_view url) {
    std::string host = LCase(HostOf(url));
    // Removes a port, which would defeat the comparison of endings; without a colon, find gives
    // npos and the whole host is kept.
    host = host.substr(0, host.find(':'));
    for (const std::string_view domain :
         {"wiktionary.org", "wikipedia.org", "wikimedia.org", "wikidata.org"}) {
        // The added period makes the match stop at a label boundary: "en.wikipedia.org" matches,
        // "notwikipedia.org" does not.
        if (host == domain || host.ends_with("." + std::string(domain))) return true;
    }
    return false;
}

// Works in two dependent steps, place then forecast. weather is written only after both have
// succeeded, so a caller's value is untouched on kNotFound and kFailed.
Outcome LiveWeatherLookup(BudgetedFetcher& fetcher, const LiveSite& geocoder,
                          const LiveSite& forecast, std::string_view zip, LiveWeather& weather) {
    const std::string place_url = Base(geocoder.base) + "/us/" + PercentEncode(zip);
    const JsonAnswer place = FetchJson(fetcher, place_url, geocoder, true);
    if (place.outcome != Outcome::kFound) return place.outcome;
    const json& places = ArrayAt(place.document, "places");
    // A list without a usable first place means an unknown zip code, just as a 404 does, and is
    // not reported.
    if (places.empty() || !places.front().is_object()) return Outcome::kNotFound;
    const json& first = places.front();
    const auto latitude = NumberAt(first, "latitude");
    const auto longitude = NumberAt(first, "longitude");
    // Checked before the request, as these numbers go straight into its address. Zero is a
    // legitimate coordinate: the tests ask whether a value is present, not whether it is non-zero.
    if (!latitude || !longitude || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180) {
        fetcher.Report(place_url, "no coordinates for the place");
        return Outcome::kFailed;
    }

    // The units requested here must agree with the reply: temperatures are shown without looking
    // at the unit the service names, and the wind falls back to miles an hour.
    const std::string now_url =
        Base(forecast.base) + "/v1/forecast?latitude=" + Fixed(*latitude, 4) +
        "&longitude=" + Fixed(*longitude, 4) +
        "&current=temperature_2m,apparent_temperature,weather_code,wind_speed_10m,"
        "wind_direction_10m,visibility&temperature_unit=fahrenheit&wind_speed_unit=mph";
    const JsonAnswer now = FetchJson(fetcher, now_url, forecast, false);
    // kNotFound would blame the zip code, which the geocoder has already accepted, so any trouble
    // with the forecast is a failure.
    if (now.outcome != Outcome::kFound) return Outcome::kFailed;
    const json* current = Member(now.document, "current");
    if (current == nullptr || !current->is_object()) {
        fetcher.Report(now_url, "the answer has no current conditions");
        return Outcome::kFailed;
    }
    const json* found_units = Member(now.document, "current_units");
    // The conditional yields a temporary, a copy of the units or an empty object, and binding it
    // to the const reference keeps it alive to the end of the function. If the units are missing,
    // StringAt finds nothing and the defaults of the text functions apply.
    const json& units = found_units != nullptr ? *found_units : json::object();

    const auto city = StringAt(first, "place name");
    const auto state = StringAt(first, "state abbreviation");
    weather.city = city && !city->empty() ? HtmlSafe(*city, kMaxName) : " ";
    // The leading blank is there even without a state, because LiveWeatherReply puts only a comma
    // between city and state.
    weather.state = " " + (state ? HtmlSafe(*state, kMaxName) : std::string());
    weather.condition = ConditionText(*current);
    weather.temperature = Whole(NumberAt(*current, "temperature_2m"));
    weather.feels_like = Whole(NumberAt(*current, "apparent_temperature"));
    weather.wind = WindText(*current, units);
    weather.visibility = VisibilityText(*current, units);
    return Outcome::kFound;
}

// Joins the fields as they are, which is why an absent value must be a blank and not an empty
// text. A calm wind reads "wind is blowing Calm".
std::string LiveWeatherReply(const LiveWeather& w) {
    return w.city + "," + w.state + " - " + w.condition + ", " + w.temperature +
           "\u00BA Feels like " + w.feels_like + "\u00BA, wind is blowing " + w.wind +
           ", Visibility is " + w.visibility;
}

// Takes the first definition that is not blank, in the order of entries, meanings and definitions.
// answer is written only for kFound.
Outcome DictionaryApiDefinition(BudgetedFetcher& fetcher, const LiveSite& site,
                                std::string_view word, std::string& answer) {
    const std::string url = Base(site.base) + "/api/v2/entries/en/" + PercentEncode(word);
    const JsonAnswer got = FetchJson(fetcher, url, site, true);
    if (got.outcome != Outcome::kFound) return got.outcome;
    // An object in place of the list is this service's way of saying it has no definitions, so it
    // is not reported as a fault.
    if (!got.document.is_array()) return Outcome::kNotFound;  // {"title": "No Definitions Found"}
    for (const json& entry : got.document) {
        for (const json& meaning : ArrayAt(entry, "meanings")) {
            for (const json& sense : ArrayAt(meaning, "definitions")) {
                const std::string text = TrimBlanks(StringAt(sense, "definition").value_or(""));
                if (text.empty()) continue;
                // The sentence is chosen from the full text and shortened afterwards; a cut made
                // first could remove the period that ends it.
                const std::string sentence = HtmlSafe(FirstSentence(text), kMaxDefinition);
                // Taken from the entry that supplied the definition, since another entry's page
                // may describe a different word.
                const auto link = SafeLink(entry);
                answer = link ? "<a href=" + *link + ">" + std::string(word) + "</a> - " + sentence
                              : std::string(word) + " - " + sentence;
                return Outcome::kFound;
            }
        }
    }
    return Outcome::kNotFound;
}

Outcome WiktionaryDefinition(BudgetedFetcher& fetcher, const LiveSite& site, std::string_view word,
                             std::string& answer) {
    const std::string url = Base(site.base) + "/api/rest_v1/page/definition/" + PercentEncode(word);
    const JsonAnswer got = FetchJson(fetcher, url, site, true);
    if (got.outcome != Outcome::kFound) return got.outcome;  // a failure is logged
    for (const json& entry : ArrayAt(got.document, "en")) {
        for (const json& sense : ArrayAt(entry, "definitions")) {
            // The definition is an HTML fragment. One that holds nothing but markup comes out
            // empty and the next sense is tried.
            std::string text = PlainText(StringAt(sense, "definition").value_or(""));
            if (text.empty()) continue;
            // Escaped again after PlainText has decoded it: "&lt;b&gt;" in the source became
            // "<b>", which the room would otherwise read as a tag.
            text = HtmlSafe(text, kMaxDefinition);
            // The text cannot be empty here, so back() is valid. One period at most is removed,
            // after shortening, so a long definition that was cut usually has none to lose.
            if (text.back() == '.') text.pop_back();
            answer = std::string(word) + " - " + text;
            return Outcome::kFound;
        }
    }
    return Outcome::kNotFound;
}

namespace {

struct NameParts {
    std::string gender;
    std::string meaning;
    std::string origin;
};

// Returns the text from the first of marks on (after the mark), up to the first of ends.
std::string Between(std::string_view text, std::string_view mark, std::string_view ends) {
    // An absent mark gives an empty text. If none of ends follows, the text runs to the end: from
    // " from Hebrew, meaning" with the mark " from " and a comma as an end comes "Hebrew".
    const std::size_t at = text.find(mark);
    if (at == std::string_view::npos) return {};
    const std::string_view rest = text.substr(at + mark.size());
    return TrimBlanks(rest.substr(0, rest.find_first_of(ends)));
}

// Reads a sense like "A female given name from Hebrew, meaning “grace”."; nothing when the
// sense is no given name's.
std::optional<NameParts> ReadGivenName(const std::string& sense) {
    // ASCII letters only, so that offsets in lower are offsets in sense.
    std::string lower = sense;
    for (char& ch : lower) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    // Splits the sense in two: the words before it tell the gender, those after it the origin and
    // meaning. A " from " standing earlier is therefore never taken for the origin.
    const std::size_t at = lower.find("given name");
    if (at == std::string::npos) return std::nullopt;
    NameParts parts;
    const std::string_view kind = std::string_view(lower).substr(0, at);
    const bool female = kind.find("female") != std::string_view::npos;
    // "female" contains "male", so the word must open the text or follow a blank. "a female " is
    // Female only, while "a male or female " sets both flags and becomes Unisex.
    const bool male = kind.starts_with("male") || kind.find(" male") != std::string_view::npos;
    if (kind.find("unisex") != std::string_view::npos || (female && male))
        parts.gender = "Unisex";
    else if (female)
        parts.gender = "Female";
    else if (male)
        parts.gender = "Male";
    const std::string_view rest = std::string_view(sense).substr(at);
    const std::string_view lower_rest = std::string_view(lower).substr(at);
    constexpr std::string_view kEnds = ",.;([\"";
    if (const std::size_t from = lower_rest.find(" from "); from != std::string_view::npos) {
        parts.origin = Between(rest.substr(from), " from ", kEnds);
        // "from the Hebrew" gives "Hebrew"; the four characters erased are "the " with its blank.
        if (StartsWith(LCase(parts.origin), "the ")) parts.origin.erase(0, 4);
        // "from Hebrew meaning ...": the language only.
        const std::size_t meaning = LCase(parts.origin).find(" meaning");
        if (meaning != std::string::npos) parts.origin.resize(meaning);
    } else if (const std::size_t of = lower_rest.find(" of "); of != std::string_view::npos) {
        const std::string origin = Between(rest.substr(of), " of ", kEnds);
        // Without a " from ", only the form "of Hebrew origin" is accepted. The 7 is the length of
        // " origin", blank included. Any other " of " leaves the origin empty.
        if (LCase(origin).ends_with(" origin")) parts.origin = origin.substr(0, origin.size() - 7);
    }
    // Curly quotes are tried first, then straight ones. Sizes are in bytes, so skipping
    // open.size() clears a curly quote's three bytes as well. The first opening found settles the
    // search; if its closing quote is missing, the meaning stays empty.
    for (const auto& [open, close] :
         {std::pair<std::string_view, std::string_view>{"meaning \u201c", "\u201d"},
          {"meaning \"", "\""}}) {
        const std::size_t quote = lower_rest.find(open);
        if (quote == std::string_view::npos) continue;
        const std::string_view quoted = rest.substr(quote + open.size());
        const std::size_t end = quoted.find(close);
        if (end != std::string_view::npos) parts.meaning = TrimBlanks(quoted.substr(0, end));
        break;
    }
    return parts;
}

// The title of a name's entry: Wiktionary's titles are case-sensitive, and a name's is
// capitalised.
std::string NameTitle(std::string_view name) {
    std::string title(name);
    // Changes only an ASCII letter, so "anna" becomes "Anna". A first byte that belongs to a
    // longer UTF-8 character is left alone, since altering it would break the character.
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z')
        title[0] = static_cast<char>(title[0] - 'a' + 'A');
    return title;
}

}  // namespace

// Unlike the definition lookups, this also writes answer for kNotFound. Only kFailed leaves it
// untouched.
Outcome WiktionaryName(BudgetedFetcher& fetcher, const LiveSite& site, std::string_view name,
                       std::string& answer) {
    const std::string url =
        Base(site.base) + "/api/rest_v1/page/definition/" + PercentEncode(NameTitle(name));
    const JsonAnswer got = FetchJson(fetcher, url, site, true);
    if (got.outcome == Outcome::kFailed) return Outcome::kFailed;  // logged
    if (got.outcome == Outcome::kFound) {
        for (const json& entry : ArrayAt(got.document, "en")) {
            for (const json& sense : ArrayAt(entry, "definitions")) {
                const auto parts =
                    ReadGivenName(PlainText(StringAt(sense, "definition").value_or("")));
                // The same page may describe an ordinary word first, such as "grace", so senses
                // that are no given name's are skipped until one is.
                if (!parts) continue;
                // Shows the name as the caller wrote it; the capitalised form serves only the
                // address. A part the sense does not give leaves its brackets empty.
                answer = std::string(name) + " - [<b>Gender: </b>" +
                         HtmlSafe(parts->gender, kMaxName) + "] [<b>Meaning: </b>" +
                         HtmlSafe(parts->meaning, kMaxName) + "] [<b>Origin: </b>" +
                         HtmlSafe(parts->origin, kMaxName) + "]";
                return Outcome::kFound;
            }
        }
    }
    answer = "Name not found.";
    return Outcome::kNotFound;
}

Outcome DatamuseThesaurus(BudgetedFetcher& fetcher, const LiveSite& site, std::string_view word,
                          bool antonyms, std::string& answer) {
    const std::string url = Base(site.base) + "/words?" + (antonyms ? "rel_ant=" : "rel_syn=") +
                            PercentEncode(word) + "&max=" + std::to_string(kMaxWords);
    // This service answers an unknown word with an empty list, so a 404 is a failure here, not a
    // missing word.
    const JsonAnswer got = FetchJson(fetcher, url, site, false);
    if (got.outcome != Outcome::kFound) return Outcome::kFailed;
    if (!got.document.is_array()) {
        fetcher.Report(url, "the answer is not a list of words");
        return Outcome::kFailed;
    }
    std::string list;
    int count = 0;
    for (const json& item : got.document) {
        const auto found = StringAt(item, "word");
        // Items without a usable word are skipped before counting, so they use up none of the
        // twenty places.
        if (!found || TrimBlanks(*found).empty()) continue;
        if (!list.empty()) list += ", ";
        list += HtmlSafe(TrimBlanks(*found), kMaxName);
        // The request already names this maximum; counting here keeps the reply short even if the
        // service sends more.
        if (++count == kMaxWords) break;
    }
    if (list.empty()) {
        answer = antonyms ? "Antonyms not found" : "Synonyms not found";
        return Outcome::kNotFound;
    }
    answer = (antonyms ? "[Antonyms for " : "[Synonyms for ") + std::string(word) + "] - " + list;
    return Outcome::kFound;
}

std::string_view WeatherCodeText(int code) {
    // The WMO weather interpretation codes of Open-Meteo's forecast documentation.
    static constexpr std::array<std::pair<int, std::string_view>, 28> kCodes = {{
        {0, "Clear sky"},
        {1, "Mainly clear"},
        {2, "Partly cloudy"},
        {3, "Overcast"},
        {45, "Fog"},
        {48, "Depositing rime fog"},
        {51, "Light drizzle"},
        {53, "Moderate drizzle"},
        {55, "Dense drizzle"},
        {56, "Light freezing drizzle"},
        {57, "Dense freezing drizzle"},
        {61, "Slight rain"},
        {63, "Moderate rain"},
        {65, "Heavy rain"},
        {66, "Light freezing rain"},
        {67, "Heavy freezing rain"},
        {71, "Slight snow fall"},
        {73, "Moderate snow fall"},
        {75, "Heavy snow fall"},
        {77, "Snow grains"},
        {80, "Slight rain showers"},
        {81, "Moderate rain showers"},
        {82, "Violent rain showers"},
        {85, "Slight snow showers"},
        {86, "Heavy snow showers"},
        {95, "Thunderstorm"},
        {96, "Thunderstorm with slight hail"},
        {99, "Thunderstorm with heavy hail"},
    }};
    // The views point at string literals, so the result stays valid after the call. A code absent
    // from the table, such as 4, falls through to the empty text.
    for (const auto& [known, text] : kCodes) {
        if (known == code) return text;
    }
    return {};
}

std::string_view CompassPoint(double degrees) {
    static constexpr std::array<std::string_view, 16> kPoints = {
        "N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
        "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    if (!std::isfinite(degrees)) return "N";
    // fmod keeps the sign of its argument, so 360 is added and the remainder taken again: -45
    // stays -45, becomes 315, and ends as NW.
    const double turned = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
    // Each point covers 22.5 degrees, centred on its own direction, hence the half added before
    // rounding down. 350 gives 16.06, so 16, which the remainder brings back to 0, the N.
    return kPoints[static_cast<std::size_t>(std::floor(turned / 22.5 + 0.5)) % kPoints.size()];
}

namespace {

// Appends code point as UTF-8.
void AppendUtf8(std::string& out, std::uint32_t code) {
    // Expects a code point that UTF-8 can carry; NumericEntity has excluded the others. Each
    // following byte takes six bits: 0x2014 becomes E2 80 94.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads a numeric character reference ("&#160;", "&#x2014;") at the start of text: its
// length and its text, a blank for a no-break space. Nothing for anything else, control
// characters and code points UTF-8 cannot carry included.
std::optional<std::pair<std::size_t, std::string>> NumericEntity(std::string_view text) {
    if (!text.starts_with("&#")) return std::nullopt;
    std::size_t at = 2;
    const bool hex = at < text.size() && (text[at] == 'x' || text[at] == 'X');
    if (hex) ++at;
    std::uint32_t code = 0;
    const std::size_t digits_from = at;
    // Seven digits are enough for the highest code point, 1114111 in decimal, and even seven
    // hexadecimal digits fit in 32 bits, so code cannot overflow. A longer number stops at a digit
    // where the semicolon is required and is refused.
    for (; at < text.size() && at - digits_from < 7; ++at) {
        const char ch = text[at];
        int digit = -1;
        if (ch >= '0' && ch <= '9') digit = ch - '0';
        if (hex && ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
        if (hex && ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
        if (digit < 0) break;
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    // Refuses a reference without digits, one that runs into the end of the text, and one without
    // its semicolon. PlainText then keeps the characters as they stand.
    if (at == digits_from || at >= text.size() || text[at] != ';') return std::nullopt;
    if (code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0xD800 && code < 0xE000) ||
        code > 0x10FFFF) {
        return std::nullopt;
    }
    std::string plain;
    // Becomes an ordinary blank so that PlainText can merge it with its neighbours.
    if (code == 0xA0)
        plain = " ";
    else
        AppendUtf8(plain, code);
    // The length includes the semicolon: 6 for "&#160;".
    return std::make_pair(at + 1, plain);
}

// Compares whole strings because a curly quote takes three bytes in UTF-8, which a test of the
// last char could not recognise.
template <std::size_t N>
bool EndsWithAny(std::string_view text, const std::array<std::string_view, N>& ends) {
    return std::any_of(ends.begin(), ends.end(),
                       [&](std::string_view end) { return text.ends_with(end); });
}

template <std::size_t N>
bool StartsWithAny(std::string_view text, const std::array<std::string_view, N>& starts) {
    return std::any_of(starts.begin(), starts.end(),
                       [&](std::string_view start) { return text.starts_with(start); });
}

}  // namespace

// Works in two passes. The first drops tags and decodes entities, leaving blanks freely; the
// second tidies the blanks. "<i>bread</i> , x" becomes " bread  , x" and then "bread, x".
std::string PlainText(std::string_view html) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kEntities = {{
        {"&amp;", "&"},
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&quot;", "\""},
        {"&#39;", "'"},
        {"&nbsp;", " "},
        {"&mdash;", "\u2014"},
        {"&ndash;", "\u2013"},
        {"&hellip;", "\u2026"},
        {"&apos;", "'"},
    }};
    std::string text;
    bool in_tag = false;
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char ch = html[i];
        if (in_tag) {
            // A tag lasts until the next '>', so an unclosed '<' drops the rest of the text.
            in_tag = ch != '>';
            continue;
        }
        if (ch == '<') {
            in_tag = true;
            text += ' ';  // a tag may stand between two words
            continue;
        }
        if (ch == '&') {
            bool decoded = false;
            for (const auto& [entity, plain] : kEntities) {
                if (html.substr(i).starts_with(entity)) {
                    text += plain;
                    // One less than the entity's length, because the loop adds one itself. Decoded
                    // text is not scanned again: "&amp;lt;" gives "&lt;", not "<".
                    i += entity.size() - 1;
                    decoded = true;
                    break;
                }
            }
            if (decoded) continue;
            if (const auto numeric = NumericEntity(html.substr(i))) {
                text += numeric->second;
                i += numeric->first - 1;
                continue;
            }
        }
        // An ampersand that begins no known entity arrives here too and is kept as it is.
        text += ch == '\n' || ch == '\t' || ch == '\r' ? ' ' : ch;
    }
    // One blank between words, none at the ends, none before a stop or comma, none inside
    // brackets and quotes: "(literature)", "(\u201cbread\u201d)".
    static constexpr std::array<std::string_view, 4> kOpening = {"(", "[", "\u201c", "\u2018"};
    static constexpr std::array<std::string_view, 8> kClosing = {".", ",", ";",      ":",
                                                                 ")", "]", "\u201d", "\u2019"};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        // Drops a blank at the start, after another blank or after an opening mark. As a result
        // out never ends in more than one blank.
        if (ch == ' ' && (out.empty() || out.back() == ' ' || EndsWithAny(out, kOpening))) {
            continue;
        }
        // A blank is already written when the closing mark after it is seen, so it is taken back
        // here. One removal is enough, since blanks never pile up in out.
        if (!out.empty() && out.back() == ' ' &&
            StartsWithAny(std::string_view(text).substr(i), kClosing)) {
            out.pop_back();
        }
        out += ch;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace infobot
