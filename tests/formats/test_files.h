#pragma once
// Helpers for format tests: a private folder per test, writing and reading whole files, and
// running Debian's Python (numpy, pandas, h5py) to make or check files as outside tools do.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace orv::test {

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path path(const std::string& name) const { return dir_ / name; }
    std::filesystem::path dir_;
};

void write_file(const std::filesystem::path& p, const std::string& bytes);
std::string read_file(const std::filesystem::path& p);

// Runs the script with /usr/bin/python3; returns its standard output. Fails the test (and
// returns "") when the script exits with an error.
std::string run_python(const std::string& script);

} // namespace orv::test
