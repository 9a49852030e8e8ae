// introspect.h --
//
// The "info" methods: what an object tells about itself (its class,
// variables, methods and their arguments, namespace, children and
// interceptors) and what a class tells about its instances, its place in
// the hierarchy and the methods it gives its instances.

#ifndef SEFRA_INTROSPECT_H
#define SEFRA_INTROSPECT_H

#include "sefraInt.h"

// The native method "info" of ::sefra::Object.
int objectInfoMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
// The native method "info" of ::sefra::Class: the class options, and every
// other option handed to the object method.
int classInfoMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

// A method body as it was written: without the lines the system puts in
// front of the bodies it builds. Points into body.

#endif  // SEFRA_INTROSPECT_H
