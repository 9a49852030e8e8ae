// classinfo.h --
//
// The "info" method of ::sefra::Class: what a class tells about its
// instances, its place in the hierarchy and the methods it gives its
// instances, besides all that an object tells.

#ifndef SEFRA_CLASSINFO_H
#define SEFRA_CLASSINFO_H

#include "sefraInt.h"

// The native method "info" of ::sefra::Class: the class options, and every
// other option handed to the object method.
int classInfoMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_CLASSINFO_H
