// config.h --
//
// Configuration: creation arguments as option calls, class defaults, and
// the parameter methods.

#ifndef SEFRA_CONFIG_H
#define SEFRA_CONFIG_H

#include "sefraInt.h"

// The class that handles the parameters and defaults of obj's class; on
// failure "create: can't find parameter class".
int parameterClassOf(Tcl_Interp *interp, SefraObject *obj, SefraClass **out);
// Gives obj the defaults of its mixins and of cl's precedence order.
int applyDefaults(Tcl_Interp *interp, SefraObject *obj, SefraClass *cl);

int configureMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int searchDefaultsMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int parameterMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int parameterclassMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_CONFIG_H
