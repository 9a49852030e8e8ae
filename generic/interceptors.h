// interceptors.h --
//
// Mixins, filters and their guards: the registration lists, the cached
// per-object orders built from them, and the searches dispatch and next
// run along those orders.

#ifndef SEFRA_INTERCEPTORS_H
#define SEFRA_INTERCEPTORS_H

#include "sefraInt.h"

// --- Registration lists -------------------------------------------------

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
// The guard of the registration named name as the interpreter result.
int guardInfo(Tcl_Interp *interp, SefraCommandList *list, const char *name);

int filterguardMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int mixinguardMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int instfilterguardMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int instmixinguardMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

// --- Mixins ------------------------------------------------------------

// Recompute the cached orders when their VALID bit is clear, and set their
// VALID/DEFINED pair.
void ensureFilterOrder(Tcl_Interp *interp, SefraObject *obj);
void ensureMixinOrder(Tcl_Interp *interp, SefraObject *obj);
// Rebuild now; the caller sets the flag pair.
void buildMixinOrder(Tcl_Interp *interp, SefraObject *obj);
void buildFilterOrder(Tcl_Interp *interp, SefraObject *obj);
// Free the order and clear its VALID bit.
void resetMixinOrder(SefraObject *obj);
void resetFilterOrder(SefraObject *obj);

// Clears the mixin (and filter) orders of every object whose mixin order
// can contain cl or a class depending on it.
void invalidateMixinOrders(SefraClass *cl);
// The method name in the mixin classes after the class of the mixin frame
// (that of the running dispatch, or NULL to start at the first): the
// method's command, its mixin class in *cl and the mixin class's token in
// *current; NULL when no mixin supplies it. nameObj, if given, is the
// name as a value.
Tcl_Command nextMixinMethod(Tcl_Interp *interp, SefraObject *obj, SefraMixinStackFrame *frame,
                            const char *name, SefraClass **cl, Tcl_Command *current,
                            Tcl_Obj *nameObj = nullptr);
int addMixinRegistration(Tcl_Interp *interp, SefraCommandList **regs, Tcl_Obj *element);
bool hasMixin(Tcl_Interp *interp, SefraObject *obj, SefraClass *cl);
// Removes the back reference to token from the classes named in regs
// (isClassMixinOf when classRefs, else isObjectMixinOf).
void unlinkMixinOfReferences(Tcl_Command token, SefraCommandList *regs, bool classRefs);
// The class of token is going: its registrations leave its users.
void removeMixinFromUsers(Tcl_Command token, SefraCommandList *backrefs, bool classUsers);
// The filter registrations of cl's users whose method was found through
// cl go, since their owner pointer would outlive cl.
void removeFiltersOwnedByMixin(SefraClass *cl);
int listPrecedence(Tcl_Interp *interp, SefraObject *obj, const char *pattern, bool intrinsicOnly);

// --- Filters -----------------------------------------------------------

int addFilterRegistration(Tcl_Interp *interp, SefraCommandList **regs, Tcl_Obj *element,
                          SefraObject *obj, SefraClass *cl);
void refreshFilterRegistrations(Tcl_Interp *interp, SefraCommandList **regs, SefraObject *obj,
                                SefraClass *cl);
void invalidateFilterOrders(Tcl_Interp *interp, SefraClass *cl);
// The next filter of the order after the filter frame's current one (NULL
// frame: from the first) that is not already running on obj; its owner
// class (or NULL) in *cl. Filters found running are skipped, and the
// frame's current one moves past them.
// *name (unless NULL) gets the filter's name as the order keeps it; it
// lives as long as the order, so a caller that outlives it holds it.
Tcl_Command nextFilterMethod(Tcl_Interp *interp, SefraObject *obj, SefraFilterStackFrame *frame,
                             Tcl_Command *current, SefraClass **cl, Tcl_Obj **name);
int listFilters(Tcl_Interp *interp, SefraCommandList *list, const char *pattern, bool withGuards,
                bool qualified);

// The object methods filtersearch and procsearch.
int filtersearchMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int procsearchMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_INTERCEPTORS_H
