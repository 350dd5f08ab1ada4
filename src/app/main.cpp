#include <unistd.h>

#include <iostream>

#include "app/console.h"
#ifndef INFOBOT_NO_GUI
#include "app/desktop_mode.h"
#endif
#include "app/exit_codes.h"
#include "app/headless.h"
#include "app/options.h"

int main(int argc, char** argv) {
    infobot::Options options;
    const std::string error = infobot::ParseOptions(argc, argv, options);
    if (!error.empty()) {
        std::cerr << "infobot: " << error << "\n";
        return infobot::kExitUsage;
    }
    if (options.help) {
        std::cout << infobot::HelpText();
        return infobot::kExitOk;
    }
    // A mistake in the settings stops the start, before anything is loaded or joined.
    infobot::Settings settings;
    if (const auto problems = infobot::LoadSettings(options, settings); !problems.empty()) {
        std::cerr << "infobot: " << problems.front() << "\n";
        return 2;
    }
    if (options.console) return infobot::RunConsole(options, STDIN_FILENO, std::cout, std::cerr);
    if (options.headless) return infobot::RunHeadless(options);
#ifdef INFOBOT_NO_GUI
    std::cerr << "infobot: this build has no window; use --headless or --console\n";
    return infobot::kExitUsage;
#else
    return infobot::RunDesktop(argc, argv, options);
#endif
}
