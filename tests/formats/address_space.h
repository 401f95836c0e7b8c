#pragma once
// For tests that what a read holds does not grow with what a file says: bounds the address space
// of the calling process (the child of a death test) to what it maps now and `extra` bytes more,
// so that an allocation beyond that fails.

#include <cstddef>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

namespace orv::test {

inline void bound_address_space(std::size_t extra) {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + extra;
    ::setrlimit(RLIMIT_AS, &limit);
}

} // namespace orv::test
