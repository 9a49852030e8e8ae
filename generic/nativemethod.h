// nativemethod.h --
//
// The shape of a native method. Its body is written for a receiver of
// the right kind and a count of words within its limits; the method
// table (methodtable.cpp) gives each body a row with that kind, those
// limits and the usage text, and registers for it an entry point that
// checks them before the body runs.

#ifndef SEFRA_NATIVEMETHOD_H
#define SEFRA_NATIVEMETHOD_H

#include "sefraInt.h"

// The body of a native method. obj is the receiver, of the kind its row
// names; objv[0] is the method's name and objc lies within the row's
// limits.
using NativeMethodBody = int(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

// The receivers a native method accepts.
enum class Receiver : uint8_t {
    kObject,        // any object; a call without one names "Object"
    kClass,         // a class; a call on anything else names "Class"
    kObjectAsClass  // any object, but a call without one names "Class": the
                    // class-side method hands a plain object to the
                    // object-side one
};

// No upper bound on the words of a call.
constexpr int kAnyArgs = -1;

// A row of the method table.
struct NativeMethod {
    const char *name;        // static: the method's name
    NativeMethodBody *body;  // runs once the checks have passed
    Receiver receiver;
    int minArgs;        // the fewest words, the method's name included; 1: no check
    int maxArgs;        // the most words, or kAnyArgs
    const char *usage;  // static: shown after the receiver's name when the
                        // count is out of bounds; NULL when there are no limits
};

#endif  // SEFRA_NATIVEMETHOD_H
