#include "app/desktop_mode.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/exit_codes.h"
#include "app/gui/desktop_demo.h"
#include "app/stop_signals.h"

namespace infobot {
namespace {

// Saves Form1 to file, the client's window and the whole screen beside it, then closes
// Form1 (for a test that looks at the window under a virtual display).
void SaveScreenshots(gui::DesktopDemo& demo, const std::filesystem::path& file) {
    demo.Settle();
    QCoreApplication::processEvents();
    std::filesystem::create_directories(file.parent_path());
    const auto beside = [&file](const char* suffix) {
        return QString::fromStdString(
            (file.parent_path() / (file.stem().string() + suffix + file.extension().string()))
                .string());
    };
    if (!demo.form().grab().save(QString::fromStdString(file.string()))) {
        std::cerr << "infobot: could not save " << file << "\n";
    }
    demo.client_window().grab().save(beside("-client"));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        screen->grabWindow(0).save(beside("-desktop"));
    }
    demo.form().close();
}

}  // namespace

int RunDesktop(int argc, char** argv, const Options& options) {
    InstallStopSignals();
    QApplication app(argc, argv);
    // The program ends when Form1 closes, whatever other window is open.
    QApplication::setQuitOnLastWindowClosed(false);
    gui::DesktopDemo demo(options, std::cerr, [] {
        // ".exit" from the bot's own account: at once, no shut-down sequence.
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(0);
    });
    if (!demo.ok()) return kExitDataRefused;
    demo.on_finished = [] { QCoreApplication::quit(); };
    // A stop signal closes the window the orderly way; the pipe wakes the event loop.
    std::unique_ptr<QSocketNotifier> stop;
    if (StopSignalFd() >= 0) {
        stop = std::make_unique<QSocketNotifier>(StopSignalFd(), QSocketNotifier::Read);
        QObject::connect(stop.get(), &QSocketNotifier::activated, [&demo, &stop] {
            stop->setEnabled(false);
            demo.Stop();
        });
    }
    demo.Start();
    if (const char* screenshot = std::getenv("INFOBOT_SCREENSHOT"); screenshot && *screenshot) {
        // Give the window system a moment to map and paint both windows.
        QTimer::singleShot(500, &app, [&demo, file = std::filesystem::path(screenshot)] {
            SaveScreenshots(demo, file);
        });
    }
    const int code = QApplication::exec();
    return code != 0 ? code : demo.exit_code();
}

}  // namespace infobot
