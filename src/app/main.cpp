#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// (after windows.h, which it needs)
#include <shellapi.h>
#endif

#include "app/console.h"
#ifndef INFOBOT_NO_GUI
#include "app/desktop_mode.h"
#endif
#include "app/exit_codes.h"
#include "app/headless.h"
#include "app/irc_settings.h"
#include "app/options.h"
#include "app/stop_signals.h"
#include "chat/command_list.h"
#include "common/version.h"

int main(int argc, char** argv) {
    // First of all: a stop that comes while the program loads is then kept and honoured.
    infobot::InstallStopSignals();
#ifndef _WIN32
    // A file-size limit is then a write error (EFBIG) that the journal and the saves handle
    // and log, instead of a death without a word.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef _WIN32
    // The arguments as UTF-8, whatever the ANSI code page, so any folder name can be given.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> utf8;
    for (int i = 0; wide != nullptr && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        if (size > 1) {
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        }
        utf8.push_back(std::move(text));
    }
    LocalFree(wide);
    std::vector<char*> pointers;
    for (std::string& text : utf8) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    if (!utf8.empty()) {
        argc = static_cast<int>(utf8.size());
        argv = pointers.data();
    }
#endif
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
    if (options.version) {
        std::cout << "infobot " << infobot::VersionText() << "\n";
        return infobot::kExitOk;
    }
    if (options.commands) {
        std::cout << infobot::CommandsText();
        return infobot::kExitOk;
    }
    // A mistake in the settings stops the start, before anything is loaded or joined.
    infobot::Settings settings;
    if (const auto problems = infobot::LoadSettings(options, settings); !problems.empty()) {
        std::cerr << "infobot: " << problems.front() << "\n";
        return infobot::kExitUsage;
    }
    // So are the IRC settings' mistakes: a missing file is not worth a reconnection.
    if (!options.irc.empty()) {
        client::IrcRoomOptions irc;
        irc.address = client::ParseIrcUrl(options.irc).value_or(client::IrcAddress{});
        if (const std::string problem = infobot::IrcOptionsFromSettings(settings, irc);
            !problem.empty()) {
            std::cerr << "infobot: " << problem << "\n";
            return infobot::kExitUsage;
        }
        options.irc_options = std::move(irc);
    }
    options.settings = std::move(settings);
    if (options.console) return infobot::RunConsole(options, STDIN_FILENO, std::cout, std::cerr);
    if (options.headless) return infobot::RunHeadless(options);
#ifdef INFOBOT_NO_GUI
    std::cerr << "infobot: this build has no window; use --headless or --console\n";
    return infobot::kExitUsage;
#else
    return infobot::RunDesktop(argc, argv, options);
#endif
}
