#pragma once
// The view's cache of rendered row pixmaps on Qt's process-wide pixmap cache. One entry per
// signal remembers the key and size of its last pixmap and a dirty flag that the signal's
// update() sets.

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QPixmap>
#include <QPixmapCache>

#include "model/abstract_signal.h"

namespace orv::view {

// Limit of Qt's pixmap cache in kilobytes; shared by all views of the process.
inline constexpr int PIXMAP_CACHE_LIMIT = 30720;

class CachedSignal : public model::CacheEntry {
public:
    explicit CachedSignal(const model::SignalPtr& sig)
        : sig(sig) {}
    std::weak_ptr<model::AbstractSignal> sig;
    std::optional<QPixmapCache::Key> key;
    int w = 0;
    int h = 0;
};

class PixmapCacheView {
public:
    // Sets the limit of Qt's pixmap cache.
    PixmapCacheView();

    // The signal's entry, made (and registered with the signal) on first request.
    CachedSignal& entry(const model::SignalPtr& sig);
    // The cached pixmap of the signal at that size, or the one `draw` makes on a miss.
    QPixmap get_pixmap(const model::SignalPtr& sig, int w, int h,
                       const std::function<QPixmap()>& draw);
    // Drops every pixmap of the process-wide cache.
    static void clear();

private:
    std::map<const model::AbstractSignal*, std::shared_ptr<CachedSignal>> entries_;
};

} // namespace orv::view
