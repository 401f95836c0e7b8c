/*
 * Gives format tests a folder of their own, named after the process and the test, moves whole
 * files in and out as raw bytes, and runs Python scripts. run_python() stores its script through
 * write_file() before it starts the interpreter. Trouble with the script reaches the running test
 * as a gtest failure, not as an exception.
 */
#include "formats/test_files.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace orv::test {

void TempDirTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Names of parameterized tests contain '/', which would turn the folder name into nested
    // directories.
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    dir_ = std::filesystem::temp_directory_path() /
           ("orv-formats-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
}

void TempDirTest::TearDown() {
    std::filesystem::remove_all(dir_);
}

void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string run_python(const std::string& script) {
    char tmpl[] = "/tmp/orv-py-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    if (fd < 0) {
        ADD_FAILURE() << "cannot create script file";
        return {};
    }
    ::close(fd);
    write_file(tmpl, script);
    // Standard error is merged in, so a traceback appears in the failure text.
    const std::string cmd = std::string("/usr/bin/python3 ") + tmpl + " 2>&1";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    std::string out;
    if (pipe != nullptr) {
        std::array<char, 4096> buf{};
        std::size_t n = 0;
        while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) {
            out.append(buf.data(), n);
        }
        // pclose() waits for the script, so its output is read to the end first.
        const int status = ::pclose(pipe);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ADD_FAILURE() << "python failed:\n" << out;
            out.clear();
        }
    } else {
        ADD_FAILURE() << "cannot run python";
    }
    std::filesystem::remove(tmpl);
    return out;
}

} // namespace orv::test
