// mixins.h --
//
// Mixin registrations: adding them, the back references of the classes
// mixed in, their removal when a class goes, and the precedence listing.

#ifndef SEFRA_MIXINS_H
#define SEFRA_MIXINS_H

#include "sefraInt.h"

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

#endif  // SEFRA_MIXINS_H
