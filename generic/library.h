// library.h --
//
// Tcl scripts embedded at build time that are evaluated only when first
// used, so that loading the package stays cheap: the serializer and the
// diagram writer. Stub procedures in the bootstrap script call
// ::sefra::__library to load the real definitions.

#ifndef SEFRA_LIBRARY_H
#define SEFRA_LIBRARY_H

#include "sefraInt.h"

extern const char sefraSerializeScript[];
extern const char sefraDiagramScript[];

// ::sefra::__library name: evaluates the embedded script "serialize" or
// "diagram" at global level.
int libraryCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

// ::sefra::__aliasinfo command ?candidate...?: what an alias method
// aliases, for the serializer (below).
int aliasInfoCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_LIBRARY_H
