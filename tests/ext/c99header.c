/*
 * c99header.c --
 *
 *	Compiled as C99 with -pedantic-errors only to show that the public
 *	header is plain C, here for direct linking (c99stubs.c: through stubs).
 */

#include "sefra.h"

int sefraC99HeaderDirect(Tcl_Interp *interp);

int
sefraC99HeaderDirect(Tcl_Interp *interp)
{
    SefraObject *obj = SefraGetObject(interp, "::o");
    return obj != NULL ? SefraErrMsg(interp, "found", TCL_STATIC) : TCL_OK;
}
