#include "app/headless.h"

#include <iostream>

namespace infobot {

int RunHeadless(const Options& /*options*/) {
    std::cerr << "infobot: headless mode is not available in this build\n";
    return 2;
}

}  // namespace infobot
