// steps.h --
//
// The steps that creation and destruction send (alloc, searchDefaults,
// configure, init, the setters of defaults and options, instdestroy) are
// methods that a class, a mixin or a filter may override. When nothing can
// intercept a call and the method found is the system's own, sendStep
// makes the call without a full dispatch: the same method runs with the
// same words, or, for a procedure that takes any arguments and does
// nothing (the default init), nothing runs at all.

#ifndef SEFRA_STEPS_H
#define SEFRA_STEPS_H

#include "sefraInt.h"

// As dispatchMethod: objv[0] names obj, objv[1] is the method; objc >= 2.
int sendStep(Tcl_Interp *interp, SefraObject *obj, int objc, Tcl_Obj *const objv[], int flags);

// Whether calling method methodName on obj would run the native setter of
// an instance variable of that name and nothing else.
bool isNativeSetterCall(Tcl_Interp *interp, SefraObject *obj, Tcl_Obj *methodName);
// Whether no call on obj can be intercepted now (no mixins, filters or
// checks); then isNativeSetter answers for isNativeSetterCall, until
// something runs that may change that.
bool callsGoDirect(Tcl_Interp *interp, SefraObject *obj);
bool isNativeSetter(SefraObject *obj, Tcl_Obj *methodName);
// isNativeSetter for an object without a namespace, whose variables are
// in its own table, and a variable name that is neither qualified nor an
// array element: the setter would set that table's variable.
bool isPlainDefaultSetter(SefraObject *obj, Tcl_Obj *methodName);

// The methods that a class's instances find for the names of steps, kept
// in the class record; freed with it.
void freeStepCache(SefraClass *cl);

#endif  // SEFRA_STEPS_H
