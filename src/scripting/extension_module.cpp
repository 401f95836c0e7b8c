// The `orvalis` extension module for /usr/bin/python3 (built into build/python/).
#include "scripting/module.h"

PYBIND11_MODULE(orvalis, module) {
    orv::scripting::define_module(module);
}
