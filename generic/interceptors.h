// interceptors.h --
//
// What dispatch asks of mixins, filters and assertions. Each hook is the
// one place its subsystem plugs into dispatch.

#ifndef SEFRA_INTERCEPTORS_H
#define SEFRA_INTERCEPTORS_H

#include "sefraInt.h"

// Recompute the cached orders and set their VALID/DEFINED pair.
void ensureFilterOrder(Tcl_Interp *interp, SefraObject *obj);
void ensureMixinOrder(Tcl_Interp *interp, SefraObject *obj);

#endif  // SEFRA_INTERCEPTORS_H
