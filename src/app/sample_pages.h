#pragma once

// The bundled sample pages, served on loopback for the demo: the web lookups answer from
// them when --sample-pages is given.

#include <functional>
#include <memory>
#include <string_view>

#include "bot/settings.h"

namespace infobot {

class SamplePages {
public:
    virtual ~SamplePages() = default;
    // Starts the page server and points every web host of settings at it; nullptr (with a
    // line in log) when it cannot start.
    static std::unique_ptr<SamplePages> Start(Settings& settings,
                                              const std::function<void(std::string_view)>& log);
};

}  // namespace infobot
