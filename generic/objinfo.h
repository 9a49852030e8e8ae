// objinfo.h --
//
// The "info" method of ::sefra::Object: what an object tells about itself
// (its class, variables, methods and their arguments, namespace, children
// and interceptors).

#ifndef SEFRA_OBJINFO_H
#define SEFRA_OBJINFO_H

#include "sefraInt.h"

// The native method "info" of ::sefra::Object.
// A new list (refCount 0) of the options every object's "info" answers,
// in the order "info info" gives them.
Tcl_Obj *objectInfoOptionNames();
int objectInfoMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_OBJINFO_H
