// methodtable.h --
//
// The native methods of ::sefra::Object, ::sefra::Class and
// ::sefra::Class::Parameter, from one table that gives each its receiver
// kind, its limits on the words of a call and its usage text.

#ifndef SEFRA_METHODTABLE_H
#define SEFRA_METHODTABLE_H

#include "sefraInt.h"

// The sets of native methods, each registered in a namespace of its own.
enum class MethodSet {
    kObject,         // "::sefra::Object::instcmd", made methods of Object
    kClass,          // "::sefra::Class::instcmd", made methods of Class
    kParameterClass  // per-object methods of ::sefra::Class::Parameter
};

// The entry points of the native methods that the creation steps may
// call directly, those that run to completion before they return (alloc,
// create, recreate, configure, searchDefaults, instdestroy, cleanup);
// NULL-terminated. For the hooks.
extern Tcl_ObjCmdProc *const *const nativeDirectSteps;

// Creates the commands of a set in its namespace, which must exist, in
// table order.
void registerNativeMethods(Tcl_Interp *interp, MethodSet set);

#endif  // SEFRA_METHODTABLE_H
