/*
 * Hands out a signal's row picture from Qt's pixmap cache and draws it anew when its size changed,
 * its dirty flag is set or Qt no longer has it.
 */
#include "view/pixmap_cache_view.h"

namespace orv::view {

PixmapCacheView::PixmapCacheView() {
    QPixmapCache::setCacheLimit(PIXMAP_CACHE_LIMIT);
}

CachedSignal& PixmapCacheView::entry(const model::SignalPtr& sig) {
    auto& slot = entries_[sig.get()];
    // A signal released earlier may have left its address to a new one: its entry is stale.
    if (!slot || slot->sig.lock() != sig) {
        slot = std::make_shared<CachedSignal>(sig);
        sig->register_cached(slot);
    }
    return *slot;
}

QPixmap PixmapCacheView::get_pixmap(const model::SignalPtr& sig, int w, int h,
                                    const std::function<QPixmap()>& draw) {
    CachedSignal& e = entry(sig);
    if (e.w != w || e.h != h) {
        e.w = w;
        e.h = h;
        e.taint_redraw = true;
    }
    if (e.taint_redraw) {
        if (e.key) {
            QPixmapCache::remove(*e.key);
            e.key.reset();
        }
    } else if (e.key) {
        QPixmap pm;
        // Qt may have dropped the pixmap to keep within its limit, or clear() did; the old key is
        // then overwritten below.
        if (QPixmapCache::find(*e.key, &pm)) {
            return pm;
        }
    }
    QPixmap pm = draw();
    e.key = QPixmapCache::insert(pm);
    // Reached only if draw() did not throw.
    e.taint_redraw = false;
    return pm;
}

void PixmapCacheView::clear() {
    QPixmapCache::clear();
}

} // namespace orv::view
