#include "scripting/python_keep.h"

#include <mutex>
#include <unordered_set>
#include <vector>

namespace orv::scripting {

namespace {

// Every object kept and not yet dropped. A kept object may be dropped on any thread (with the
// GIL), so the set has its own lock.
struct KeptObjects {
    std::mutex lock;
    std::unordered_set<pybind11::object*> objects;
};

KeptObjects& kept_objects() {
    // Never destroyed: deleters may run during static destruction.
    static auto* kept = new KeptObjects;
    return *kept;
}

} // namespace

std::shared_ptr<pybind11::object> keep_python(const pybind11::object& object) {
    auto* kept = new pybind11::object(object);
    {
        auto& all = kept_objects();
        const std::lock_guard<std::mutex> guard(all.lock);
        all.objects.insert(kept);
    }
    return std::shared_ptr<pybind11::object>(kept, [](pybind11::object* dropped) {
        {
            auto& all = kept_objects();
            const std::lock_guard<std::mutex> guard(all.lock);
            all.objects.erase(dropped);
        }
        if (Py_IsInitialized() != 0) {
            pybind11::gil_scoped_acquire gil;
            delete dropped;
        } else {
            dropped->release();
            delete dropped;
        }
    });
}

void release_kept_python() {
    auto& all = kept_objects();
    std::vector<pybind11::object*> pending;
    {
        const std::lock_guard<std::mutex> guard(all.lock);
        pending.assign(all.objects.begin(), all.objects.end());
    }
    for (pybind11::object* object : pending) {
        pybind11::object released;
        {
            const std::lock_guard<std::mutex> guard(all.lock);
            // Releasing one object may have dropped another (a reader holding a callable).
            if (all.objects.count(object) == 0) {
                continue;
            }
            released = pybind11::none();
            std::swap(released, *object);
        }
        // The reference goes here, outside the lock: a finaliser may keep or drop objects.
    }
}

} // namespace orv::scripting
