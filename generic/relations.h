// relations.h --
//
// ::sefra::setrelation, the one command that replaces mixins, filters,
// the class of an object and the superclasses of a class.

#ifndef SEFRA_RELATIONS_H
#define SEFRA_RELATIONS_H

#include "sefraInt.h"

int SefraSetRelationCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_RELATIONS_H
