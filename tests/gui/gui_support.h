#pragma once

// Support shared by the window tests.

#include <QApplication>

namespace infobot::gui {

// One application for the whole test program, on the offscreen platform (no display).
inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
}

}  // namespace infobot::gui
