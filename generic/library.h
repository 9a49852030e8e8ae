// library.h --
//
// The evaluation of the Tcl scripts embedded at build time, and the
// scripts evaluated only when first used, so that loading the package
// stays cheap: the serializer and the diagram writer. Stub procedures of
// the bootstrap scripts call ::sefra::__library to load the real
// definitions.

#ifndef SEFRA_LIBRARY_H
#define SEFRA_LIBRARY_H

#include "bootstrap.h"
#include "sefraInt.h"

extern const SefraScript sefraSerializeScripts[];
extern const SefraScript sefraDiagramScripts[];

// Evaluates the scripts of a list in order, each at global level, and
// stops at the first whose code is not TCL_OK, returning that code. An
// error names the script's file and the line of the failing command in
// errorInfo, as source does.
int evalLibraryScripts(Tcl_Interp *interp, const SefraScript *scripts);

// ::sefra::__library name: evaluates the embedded script "serialize" or
// "diagram" at global level.
int libraryCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

// ::sefra::__aliasinfo command ?candidate...?: what an alias method
// aliases, for the serializer (below).
int aliasInfoCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif  // SEFRA_LIBRARY_H
