// registrations.h --
//
// The registration lists of mixins and filters (an entry per registered
// class or filter method, with its owner and guard) and the guards: their
// storage and their evaluation.

#ifndef SEFRA_REGISTRATIONS_H
#define SEFRA_REGISTRATIONS_H

#include "sefraInt.h"

// A new entry, out of any list, for cmd and owner (taking a reference on
// each) and without a guard.
SefraCommandList *registrationNew(Tcl_Command cmd, void *owner);
// Appends an entry for cmd (taking a command reference) and returns it; with
// noDuplicates an existing entry for cmd is returned unchanged instead.
SefraCommandList *registrationAdd(SefraCommandList **list, Tcl_Command cmd, void *owner,
                                  bool noDuplicates);
// Takes entry out of the list without freeing it; NULL if it is not there.
SefraCommandList *registrationUnlink(SefraCommandList **list, SefraCommandList *entry);
// Frees every entry; guards are dropped when releaseGuards.
void registrationClear(SefraCommandList **list, bool releaseGuards);
// Removes the entries whose command was deleted or moved.
void pruneStaleRegistrations(SefraCommandList **list);
// Frees an entry that is out of its list; its guard too when releaseGuard.
void registrationFree(SefraCommandList *entry, bool releaseGuard);
// The entry for cmd in list, or NULL.
SefraCommandList *registrationFind(SefraCommandList *list, Tcl_Command cmd);
// Unlinks and frees the entry for cmd; false when there is none.
bool registrationRemove(SefraCommandList **list, Tcl_Command cmd);
// The class a name resolves to from the current namespace, following an
// import; NULL when it names no class.
SefraClass *classOfName(Tcl_Interp *interp, const char *name);
// Splits a registration element into its name and its guard (or NULL).
Tcl_Obj *splitGuardedElement(Tcl_Interp *interp, Tcl_Obj *element, Tcl_Obj **guard);
// The owner recorded in a filter entry, as a class or (when it is a plain
// object) NULL.
inline SefraClass *ownerClass(void *owner) {
    SefraObject *o = static_cast<SefraObject *>(owner);
    return o != nullptr && isClassRecord(o) ? asClass(o) : nullptr;
}

// --- Guards ------------------------------------------------------------

void dropGuard(SefraCommandList *entry);
// Replaces the entry's guard; an empty guard leaves it without one, NULL
// leaves it unchanged.
void setGuard(SefraCommandList *entry, Tcl_Obj *guard);
// TCL_OK when the guard holds, SEFRA_CHECK_FAILED when not, TCL_ERROR with
// the guard's error message.
int evalGuard(Tcl_Interp *interp, Tcl_Obj *guard);
// A mixin guard, evaluated with the interpreter result kept and, when push
// is set, with an entry naming obj, cl and cmd on the call stack.
int testGuard(SefraObject *obj, SefraClass *cl, Tcl_Command cmd, Tcl_Interp *interp,
              Tcl_Obj *guard, bool push);
SefraCommandList *findRegistrationByName(const char *name, SefraCommandList *list);

#endif  // SEFRA_REGISTRATIONS_H
