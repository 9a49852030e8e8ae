// hierarchy.h --
//
// Superclass links, the cached precedence order, class change and the
// metaclass and subtype tests.

#ifndef SEFRA_HIERARCHY_H
#define SEFRA_HIERARCHY_H

#include "sefraInt.h"

// The class itself, then its superclasses, most specific first; cached in
// cl->order. NULL when the superclass graph has a cycle.
SefraClassList *computeOrder(SefraClass *cl);
// cl first, then all its direct and indirect subclasses, each before its
// own subclasses. A new list owned by the caller (classListFree); the
// cached precedence order of cl is kept.
SefraClassList *subclassClosure(SefraClass *cl);

// Drops the cached orders of cl and of all its subclasses.
void flushPrecedences(SefraClass *cl);
// Replaces the superclasses of cl by the n classes named in classObjs;
// listObj is the list they came from, for the messages.
int setSuperclasses(Tcl_Interp *interp, SefraClass *cl, int n, Tcl_Obj *const classObjs[],
                    Tcl_Obj *listObj);
// Drops the filter registrations of cl, its subclasses and their instances
// whose filter method was found on removed.
void removeDependentFilters(SefraClass *cl, SefraClass *removed);
// Clears the cached mixin and filter orders of the instances of cl and of
// all its subclasses, so that they are recomputed on their next use.
void invalidateDependentOrders(SefraClass *cl);
// Makes obj an instance of target; refuses to change its kind.
int changeClass(Tcl_Interp *interp, SefraObject *obj, SefraClass *target);

// cl is other, or other is in cl's precedence order.
bool isSubType(SefraClass *cl, SefraClass *other);
// The class's instances are classes.
bool isMetaClass(Tcl_Interp *interp, SefraClass *cl);
// The first class of cl's precedence order whose class namespace holds a
// command name, and that command in *cmd; NULL when there is none.
SefraClass *searchClassMethod(SefraClass *cl, const char *name, Tcl_Command *cmd);

// Links cl under super in both directions (each unless present).
void linkSuperclass(SefraClass *cl, SefraClass *super);
void unlinkSuperclass(SefraClass *cl, SefraClass *super);

#endif  // SEFRA_HIERARCHY_H
