#include "app/desktop_mode.h"

#include <iostream>

namespace infobot {

int RunDesktop(int /*argc*/, char** /*argv*/, const Options& /*options*/) {
    std::cerr << "infobot: the window is not available in this build; use --console\n";
    return 2;
}

}  // namespace infobot
