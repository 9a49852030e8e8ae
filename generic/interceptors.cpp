// interceptors.cpp --
//
// GAP(mixins, filters): until per-object and per-class mixins and filters
// exist, every order is empty, so dispatch never applies them.

#include "interceptors.h"

void ensureFilterOrder(Tcl_Interp *, SefraObject *obj) {
    obj->flags = static_cast<uint16_t>((obj->flags | SEFRA_FILTER_ORDER_VALID) &
                                       ~SEFRA_FILTER_ORDER_DEFINED);
}

void ensureMixinOrder(Tcl_Interp *, SefraObject *obj) {
    obj->flags = static_cast<uint16_t>((obj->flags | SEFRA_MIXIN_ORDER_VALID) &
                                       ~SEFRA_MIXIN_ORDER_DEFINED);
}
