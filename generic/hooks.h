// hooks.h --
//
// What the lower layers ask of the upper ones. A module low in the stack
// that must reach up (a released class freeing its method cache, the call
// stack destroying the children of an object it has finished with, an
// object command called from C) calls through this table instead of
// including the module above; init.cpp, at the top, fills it in.

#ifndef SEFRA_HOOKS_H
#define SEFRA_HOOKS_H

#include "sefraInt.h"

struct SefraHooks {
    // Dispatch: sends a method; the call is complete when it returns.
    int (*sendMethod)(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                      int flags);
    // Dispatch: the object command on Tcl's non-recursive engine.
    Tcl_ObjCmdProc *objectNRCmdProc;
    // Dispatch: frees the method cache of a released class.
    void (*freeMethodCache)(SefraClass *cl);
    // Creation steps: frees the step cache of a released class.
    void (*freeStepCache)(SefraClass *cl);
    // Lifecycle: destroys the objects whose commands live in ns.
    void (*destroyChildObjects)(Tcl_Interp *interp, Tcl_Namespace *ns);
    // Lifecycle: the native steps of creation and destruction that sendStep
    // may call straight (alloc, create, recreate, configure, searchDefaults,
    // instdestroy, cleanup); NULL-terminated.
    Tcl_ObjCmdProc *const *directSteps;
};

extern const SefraHooks sefraHooks;

#endif  // SEFRA_HOOKS_H
