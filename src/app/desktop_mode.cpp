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

constexpr char kNoWindowHint[] = "; run with --console or --headless instead";

// What Qt says while it looks for a display; the first of it is the one line said when it
// fails.
QStringList complaints;

// Qt ends the program (abort, exit 134) when no window system answers: say why in one line
// and end with the exit code of a usage error instead.
void WhileOpeningTheDisplay(QtMsgType type, const QMessageLogContext& /*context*/,
                            const QString& message) {
    if (type != QtFatalMsg) {
        complaints << message;
        return;
    }
    const QString reason = complaints.isEmpty() ? message : complaints.front();
    std::cerr << "infobot: cannot open the window (" << reason.toStdString() << ")" << kNoWindowHint
              << "\n";
    std::cerr.flush();
    std::_Exit(2);
}

// Returns whether there is a window system to ask for a display: one named by the
// environment, or a Qt platform chosen by hand.
bool DisplayNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

}  // namespace

int RunDesktop(int argc, char** argv, const Options& options) {
    if (!DisplayNamed()) {
        std::cerr << "infobot: no display for the window (DISPLAY is not set)" << kNoWindowHint
                  << "\n";
        return 2;
    }
    InstallStopSignals();
    const QtMessageHandler qt_default = qInstallMessageHandler(WhileOpeningTheDisplay);
    QApplication app(argc, argv);
    qInstallMessageHandler(qt_default);
    for (const QString& complaint : complaints) std::cerr << complaint.toStdString() << "\n";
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
        QTimer::singleShot(1000, &app, [&demo, file = std::filesystem::path(screenshot)] {
            SaveScreenshots(demo, file);
        });
    }
    const int code = QApplication::exec();
    return code != 0 ? code : demo.exit_code();
}

}  // namespace infobot
