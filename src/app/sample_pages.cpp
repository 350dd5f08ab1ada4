#include "app/sample_pages.h"

namespace infobot {

std::unique_ptr<SamplePages> SamplePages::Start(Settings& /*settings*/, std::ostream& log) {
    log << "sample pages are not available in this build\n";
    return nullptr;
}

}  // namespace infobot
