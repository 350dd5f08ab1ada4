#pragma once

// The bundled sample pages, served on loopback for the demo: the web lookups answer from
// them when --sample-pages is given. The page server is a program of its own
// (infobot-sample-pages, installed beside infobot), so the bot never loads the HTTP server
// library and the TLS library it brings.

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "bot/settings.h"

namespace infobot {

// The file name of the page server program.
inline constexpr std::string_view kSamplePagesProgram = "infobot-sample-pages";

// Which page server program to run, and how long it may take to say where it serves.
struct SamplePagesProgram {
    std::filesystem::path path;  // empty: kSamplePagesProgram in the running program's folder
    double answer_seconds = 10;
};

class SamplePages {
public:
    virtual ~SamplePages() = default;
    // Starts the page server and points every web host of settings at it; nullptr (with a
    // line in log) when it cannot start. The server ends with the object, or with this
    // process however it ends.
    static std::unique_ptr<SamplePages> Start(Settings& settings,
                                              const std::function<void(std::string_view)>& log,
                                              const SamplePagesProgram& program = {});
};

}  // namespace infobot
