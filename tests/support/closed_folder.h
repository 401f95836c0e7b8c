#pragma once
// A folder in which no file can be made while its files may still be written, as a save in
// place meets it, and a private temporary folder (TMPDIR) for what such a save holds meanwhile.
// The folder loses its write bits; as root, who may write anywhere, run() does its work as the
// user "nobody" (so the files it writes there must be writable by all).

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/disk_space.h"
#include "base/errors.h"

namespace orv::test {

class ClosedFolder {
public:
    ClosedFolder(std::filesystem::path folder, const std::filesystem::path& temp)
        : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        std::filesystem::create_directories(temp);
        ::chmod(temp.c_str(), 0777);
        if (const char* old = std::getenv("TMPDIR"); old != nullptr) {
            old_tmpdir_ = old;
        }
        ::setenv("TMPDIR", temp.c_str(), 1);
        ::chmod(folder_.c_str(), 0555);
    }
    ~ClosedFolder() {
        ::chmod(folder_.c_str(), 0755);
        if (old_tmpdir_) {
            ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    ClosedFolder(const ClosedFolder&) = delete;
    ClosedFolder& operator=(const ClosedFolder&) = delete;

    // Runs `work` without the right to make files in the folder.
    template <class F>
    void run(F&& work) const {
        struct OtherUser {
            bool root = ::geteuid() == 0;
            OtherUser() {
                if (root && ::seteuid(65534) != 0) {
                    ADD_FAILURE() << "cannot act as another user";
                }
            }
            ~OtherUser() {
                if (root) {
                    (void)::seteuid(0);
                }
            }
        } other;
        std::forward<F>(work)();
    }

    // Runs `save` as run() does, with every disk taken to have room for only 4 KiB past its
    // margin when `full`; returns the message of the OSError it failed with, "" when it did not.
    template <class F>
    std::string save_error(bool full, F&& save) const {
        std::string message;
        run([&] {
            std::optional<ScopedDiskSpace> space;
            if (full) {
                space.emplace(DiskSpace{.total = 100 << 20, .available = (10 << 20) + 4096});
            }
            try {
                std::forward<F>(save)();
            } catch (const OSError& e) {
                message = e.what();
            }
        });
        return message;
    }

private:
    std::filesystem::path folder_;
    std::optional<std::string> old_tmpdir_;
};

} // namespace orv::test
