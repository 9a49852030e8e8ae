// hierarchy.h --
//
// Superclass links and the cached precedence order.

#ifndef SEFRA_HIERARCHY_H
#define SEFRA_HIERARCHY_H

#include "sefraInt.h"

// The class itself, then its superclasses, most specific first; cached in
// cl->order. NULL when the superclass graph has a cycle.
SefraClassList *computeOrder(SefraClass *cl);

// Drops the cached orders of cl and of all its subclasses.
void flushPrecedences(SefraClass *cl);
// cl is other, or other is in cl's precedence order.
bool isSubType(SefraClass *cl, SefraClass *other);
// The class is the root metaclass or one of its subclasses.
bool isMetaClass(Tcl_Interp *interp, SefraClass *cl);
// Links cl under super in both directions (each unless present).
void linkSuperclass(SefraClass *cl, SefraClass *super);
void unlinkSuperclass(SefraClass *cl, SefraClass *super);

#endif  // SEFRA_HIERARCHY_H
