// filters.cpp --
//
// Filter registrations and their listing, and the object methods
// filtersearch and procsearch.

#include "filters.h"

#include "callchain.h"
#include "hierarchy.h"
#include "memory.h"
#include "objects.h"
#include "records.h"
#include "registrations.h"
#include "selfnext.h"
#include "tclAdapter.h"

// Splits element into a method name and a guard, and resolves the name from obj or cl before
// touching the list, so a name that is not found leaves regs as it was.
int addFilterRegistration(Tcl_Interp *interp, SefraCommandList **regs, Tcl_Obj *element,
                          SefraObject *obj, SefraClass *cl) {
    Tcl_Obj *guard;
    Tcl_Obj *nameObj = splitGuardedElement(interp, element, &guard);
    const char *name = Tcl_GetString(nameObj);
    void *owner = nullptr;
    Tcl_Command cmd = findFilterMethod(interp, name, obj, cl, &owner);
    if (cmd == nullptr) {
        // A non-null obj decides the wording. Only without one is cl read, so at least one of the
        // two must be given.
        if (obj != nullptr) {
            return SefraVarErrMsg(interp, "filter: can't find filterproc on: ",
                                  Tcl_GetString(obj->cmdName), " - proc: ", name, nullptr);
        }
        return SefraVarErrMsg(interp, "instfilter: can't find filterproc on: ",
                              Tcl_GetString(cl->object.cmdName), " - proc: ", name, nullptr);
    }
    // The entry keeps the command together with the owner found for it, which listFilters and
    // filtersearchMethod later use to qualify the name. Dropping the guard before setting the new
    // one keeps a condition held by the entry from outliving this registration.
    SefraCommandList *entry = registrationAdd(regs, cmd, owner, true);
    dropGuard(entry);
    setGuard(entry, guard);
    return TCL_OK;
}

// Keeps the order of the list. The pattern is matched against the bare command name, even when
// qualified names are returned; a null pattern lets everything through.
int listFilters(Tcl_Interp *interp, SefraCommandList *list, const char *pattern, bool withGuards,
                bool qualified) {
    SefraRuntimeState *rst = runtimeState(interp);
    Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
    for (; list != nullptr; list = list->next) {
        const char *name = Tcl_GetCommandName(interp, list->cmdPtr);
        if (pattern != nullptr && !Tcl_StringMatch(name, pattern)) {
            continue;
        }
        Tcl_Obj *nameObj = Tcl_NewStringObj(name, -1);
        // Guards take precedence over qualification: with withGuards set, a guarded filter becomes
        // a three-element list of name, guard word and condition, and an unguarded one its bare
        // name, whatever qualified says.
        if (withGuards && list->clientData != nullptr) {
            Tcl_Obj *words[3] = {nameObj, globalName(rst, kGnGuard),
                                 static_cast<Tcl_Obj *>(list->clientData)};
            Tcl_ListObjAppendElement(interp, result, Tcl_NewListObj(3, words));
        } else if (!withGuards && qualified) {
            SefraObject *owner = static_cast<SefraObject *>(list->clorobj);
            SefraClass *cl = ownerClass(owner);
            // The qualifier gets either the class or the object as owner, the other being null.
            Tcl_ListObjAppendElement(
                interp, result,
                procQualifier(interp, name, cl != nullptr ? nullptr : owner, cl, list->cmdPtr));
            // This branch did not use nameObj, which still has no reference; raising and dropping
            // the count frees it.
            Tcl_IncrRefCount(nameObj);
            Tcl_DecrRefCount(nameObj);
        } else {
            Tcl_ListObjAppendElement(interp, result, nameObj);
        }
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

// ---------------------------------------------------------------------
// filtersearch and procsearch

int filtersearchMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    // Clearing the result first makes the empty string the answer for a name that is no active
    // filter, which is not an error.
    Tcl_ResetResult(interp);
    // Must come before the flag and filterOrder are read, since both describe the order only once
    // it has been computed.
    ensureFilterOrder(interp, obj);
    if (!(obj->flags & SEFRA_FILTER_ORDER_DEFINED)) {
        return TCL_OK;
    }
    const char *name = Tcl_GetString(objv[1]);
    SefraCommandList *entry = findRegistrationByName(name, obj->filterOrder);
    if (entry != nullptr) {
        SefraObject *owner = static_cast<SefraObject *>(entry->clorobj);
        SefraClass *cl = ownerClass(owner);
        Tcl_SetObjResult(interp, procQualifier(interp, name, cl != nullptr ? nullptr : owner, cl,
                                               entry->cmdPtr));
    }
    return TCL_OK;
}

// "procsearch name": the qualified name of the method a call of name
// runs, searched in the mixins, the object, then its classes; empty
// when there is none.
int procsearchMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    Tcl_ResetResult(interp);
    ensureMixinOrder(interp, obj);
    const char *name = Tcl_GetString(objv[1]);
    Tcl_Command cmd = nullptr;
    SefraClass *ownerCl = nullptr;
    SefraObject *ownerObj = nullptr;
    if (obj->flags & SEFRA_MIXIN_ORDER_DEFINED) {
        // Stops at the first mixin that supplies the method. If mixin M and the object's class
        // both define foo, M's foo is reported, because the later steps run only while cmd is
        // null.
        for (SefraCommandList *m = obj->mixinOrder; m != nullptr && cmd == nullptr; m = m->next) {
            // Tcl raises a command's epoch when it is deleted or renamed, so such an entry can no
            // longer be relied on to lead to its class.
            if (tcla::cmdEpoch(m->cmdPtr) != 0) {
                continue;
            }
            SefraClass *mixin = classOfName(interp, Tcl_GetCommandName(interp, m->cmdPtr));
            if (mixin != nullptr) {
                ownerCl = searchClassMethod(mixin, name, &cmd);
            }
        }
    }
    // An object without a namespace has no procs of its own, and the search goes straight on to
    // its class.
    if (cmd == nullptr && obj->nsPtr != nullptr &&
        (cmd = tcla::nsFindCommand(obj->nsPtr, name)) != nullptr) {
        ownerObj = obj;
    }
    if (cmd == nullptr && obj->cl != nullptr) {
        ownerCl = searchClassMethod(obj->cl, name, &cmd);
    }
    if (cmd != nullptr) {
        // The name is read back from the command that was found. ownerObj is set only when the
        // object's own namespace supplied it; otherwise the owner is the class in ownerCl.
        Tcl_SetObjResult(interp, procQualifier(interp, Tcl_GetCommandName(interp, cmd), ownerObj,
                                               ownerCl, cmd));
    }
    return TCL_OK;
}
