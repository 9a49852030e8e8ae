// relations.h --
//
// The relations of objects and classes: ::sefra::setrelation, the one
// command that replaces mixins, filters, the class of an object and the
// superclasses of a class, and the changes of class and superclasses.

#ifndef SEFRA_RELATIONS_H
#define SEFRA_RELATIONS_H

#include "sefraInt.h"

// Changing the class of an object and the superclasses of a class, and
// dropping the filters and cached orders that depended on the former ones.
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


int SefraSetRelationCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_RELATIONS_H
