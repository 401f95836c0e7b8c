/*
 * Points the standard error descriptor at an in-memory file and keeps a duplicate of the original
 * to restore later. A negative memory_fd_ means that nothing is captured.
 */
#include "app/stderr_capture.h"

#include <cstdio>

#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>

namespace orv::app {

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    memory_fd_ = ::memfd_create("orvalis-stderr", MFD_CLOEXEC);
    if (memory_fd_ < 0) {
        return;
    }
    saved_fd_ = ::dup(STDERR_FILENO);
    if (saved_fd_ < 0 || ::dup2(memory_fd_, STDERR_FILENO) < 0) {
        ::close(memory_fd_);
        memory_fd_ = -1;
    }
}

StderrCapture::~StderrCapture() {
    if (memory_fd_ < 0) {
        if (saved_fd_ >= 0) {
            ::close(saved_fd_);
        }
        return;
    }
    // Text still buffered must reach the memory file before the descriptor is switched back.
    std::fflush(stderr);
    ::dup2(saved_fd_, STDERR_FILENO);
    ::close(saved_fd_);
    ::close(memory_fd_);
}

QStringList StderrCapture::lines() const {
    if (memory_fd_ < 0) {
        return {};
    }
    std::fflush(stderr);
    QByteArray data;
    char buf[4096];
    off_t offset = 0;
    ssize_t n;
    // pread leaves the file offset alone, which standard error shares, so later output still goes
    // to the end.
    while ((n = ::pread(memory_fd_, buf, sizeof buf, offset)) > 0) {
        data.append(buf, static_cast<int>(n));
        offset += n;
    }
    QStringList out = QString::fromUtf8(data).split('\n');
    if (!out.isEmpty() && out.back().isEmpty()) {
        out.pop_back(); // the line break that ends the last line
    }
    return out;
}

} // namespace orv::app
