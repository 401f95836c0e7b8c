#pragma once
// The application object of a test binary. The shared test main calls make_application; the
// default makes a plain QApplication. A test binary that needs the application's own class
// defines orv::test::make_application in one of its sources, and the linker takes that one.

#include <memory>

#include <QApplication>

namespace orv::test {

std::unique_ptr<QApplication> make_application(int& argc, char** argv);

} // namespace orv::test
