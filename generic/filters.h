// filters.h --
//
// Filter registrations and their listing, and the object methods
// filtersearch and procsearch.

#ifndef SEFRA_FILTERS_H
#define SEFRA_FILTERS_H

#include "sefraInt.h"

int addFilterRegistration(Tcl_Interp *interp, SefraCommandList **regs, Tcl_Obj *element,
                          SefraObject *obj, SefraClass *cl);
int listFilters(Tcl_Interp *interp, SefraCommandList *list, const char *pattern, bool withGuards,
                bool qualified);
// The object methods filtersearch and procsearch.
int filtersearchMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int procsearchMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_FILTERS_H
