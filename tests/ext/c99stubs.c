/*
 * c99stubs.c --
 *
 *	As c99header.c, for an extension built against the stubs table.
 */

#define USE_SEFRA_STUBS
#include "sefra.h"

int sefraC99HeaderStubs(Tcl_Interp *interp);

int
sefraC99HeaderStubs(Tcl_Interp *interp)
{
    if (Sefra_InitStubs(interp, "1.6", 0) == NULL) {
	return TCL_ERROR;
    }
    return SefraVarErrMsg(interp, "a", "b", (char *) NULL);
}
