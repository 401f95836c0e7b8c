// Kept alone in its object file so that a test binary's own make_application replaces it.
#include "support/application_factory.h"

namespace orv::test {

std::unique_ptr<QApplication> make_application(int& argc, char** argv) {
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace orv::test
