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

// What the sender of a step knows, for the native step when sendStep
// calls it straight: nothing can have run in between.
struct SefraStepHint {
    const Tcl_Obj *freshName = nullptr;  // weak: a name no command has now
                                         // (create, alloc)
    int *leading = nullptr;  // weak: where configure puts its count of
                             // leading words instead of into the result
};

// As dispatchMethod: objv[0] names obj, objv[1] is the method; objc >= 2.
// hint (or NULL) is for the native step, if it is called straight.
int sendStep(Tcl_Interp *interp, SefraObject *obj, int objc, Tcl_Obj *const objv[], int flags,
             SefraStepHint *hint = nullptr);
// Takes the hint of sendStep, first thing in a native step: the hint of
// the sendStep that called this step straight, or NULL. A step reached
// any other way (a dispatch, which pushes an activation) finds none; it
// is gone afterwards.
inline SefraStepHint *takeStepHint(SefraRuntimeState *rst) {
    SefraStepHint *hint = rst->stepHintDepth == rst->callDepth ? rst->stepHint : nullptr;
    rst->stepHint = nullptr;
    return hint;
}
// Whether the hint tells that no command is named name.
inline bool takeFreshName(SefraRuntimeState *rst, const Tcl_Obj *name) {
    SefraStepHint *hint = takeStepHint(rst);
    return hint != nullptr && hint->freshName != nullptr && hint->freshName == name;
}

// Whether calling method methodName on obj would run the native setter of
// an instance variable of that name and nothing else.
bool isNativeSetterCall(Tcl_Interp *interp, SefraObject *obj, Tcl_Obj *methodName);
// Whether no call on obj can be intercepted now (no mixins, filters or
// checks); then isNativeSetter answers for isNativeSetterCall, until
// something runs that may change that.
bool callsGoDirect(Tcl_Interp *interp, SefraObject *obj);
// Whether a call of method methodName on obj reaches the method the plain
// search finds, with no interceptor that could run code: no filter and no
// check option, and no mixin class that has the method. For a native
// setter of an untraced variable, setting the variable is then all the
// call does (an empty mixin frame cannot be seen).
bool stepGoesDirect(Tcl_Interp *interp, SefraObject *obj, Tcl_Obj *methodName);
bool isNativeSetter(SefraObject *obj, Tcl_Obj *methodName);
// isNativeSetter for an object without a namespace, whose variables are
// in its own table, and a variable name that is neither qualified nor an
// array element: the setter would set that table's variable.
bool isPlainDefaultSetter(SefraObject *obj, Tcl_Obj *methodName);

// The methods that a class's instances find for the names of steps, kept
// in the class record; freed with it.
void freeStepCache(SefraClass *cl);

#endif  // SEFRA_STEPS_H
