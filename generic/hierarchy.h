// hierarchy.h --
//
// Superclass links, the cached precedence order, class change and the
// metaclass and subtype tests.

#ifndef SEFRA_HIERARCHY_H
#define SEFRA_HIERARCHY_H

#include <vector>

#include "sefraInt.h"

// The class itself, then its superclasses, most specific first; cached in
// cl->order. NULL when the superclass graph has a cycle.
SefraClassList *computeOrder(SefraClass *cl);
// cl first, then all its direct and indirect subclasses, each before its
// own subclasses. A new list owned by the caller (classListFree); the
// cached precedence order of cl is kept.
SefraClassList *subclassClosure(SefraClass *cl);

// The same, but at least cl itself in a cyclic hierarchy (where the
// closure is NULL).
SefraClassList *subclassClosureOrSelf(SefraClass *cl);
// Drops the cached orders of cl and of all its subclasses.
void flushPrecedences(SefraClass *cl);
// Links cl under classes (most specific first) in place of its former
// superclasses, under the root class when the list is empty; false, with
// the former links back, when the new ones would make a cycle. The caller
// has dropped what depended on the former links.
bool replaceSuperclasses(SefraRuntimeState *rst, SefraClass *cl,
                         const std::vector<SefraClass *> &classes);

// Re-initialises the class part of a record after cleanup: its links
// (under the root class), cached order and instance table.
void resetClassRecord(Tcl_Interp *interp, SefraClass *cl, Tcl_Namespace *ns, bool softrecreate,
                      bool recreate);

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
