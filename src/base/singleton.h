#pragma once
// One instance per class, made on its first request. The constructor arguments of the first
// request are used; every later request returns the same instance and ignores its arguments.
// The instance lives until the process ends. Use: Singleton<ScPreferences>::instance().

#include <memory>
#include <mutex>
#include <utility>

namespace orv {

template <class T>
class Singleton {
public:
    template <class... Args>
    static T& instance(Args&&... args) {
        // The storage is per class, not per argument list, so a later request with other
        // argument types still finds the first instance.
        std::call_once(flag_, [&] { instance_.reset(new T(std::forward<Args>(args)...)); });
        return *instance_;
    }

    // True once the instance has been made.
    static bool exists() { return instance_ != nullptr; }

private:
    static inline std::once_flag flag_;
    static inline std::unique_ptr<T> instance_;
};

} // namespace orv
