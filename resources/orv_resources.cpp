#include "orv_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside a namespace.
static void init_orvalis_resources() {
    Q_INIT_RESOURCE(orvalis);
}

namespace orv::resources {

void init() {
    init_orvalis_resources();
}

} // namespace orv::resources
