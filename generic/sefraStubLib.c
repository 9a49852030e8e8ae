/*
 * sefraStubLib.c --
 *
 *	The stub library libsefrastub.a: an extension built with
 *	USE_SEFRA_STUBS links it and calls Sefra_InitStubs from its own
 *	initialisation, after Tcl_InitStubs.
 */

#ifndef USE_TCL_STUBS
#define USE_TCL_STUBS
#endif
#ifndef USE_SEFRA_STUBS
#define USE_SEFRA_STUBS
#endif

#include "sefra.h"

const SefraStubs *sefraStubsPtr = NULL;

const char *
Sefra_InitStubs(Tcl_Interp *interp, const char *version, int exact)
{
    ClientData data = NULL;
    const char *actual;
    const SefraStubs *stubs;

    actual = Tcl_PkgRequireEx(interp, "Sefra", version, exact, &data);
    if (actual == NULL) {
	return NULL;
    }
    stubs = (const SefraStubs *) data;
    if (stubs == NULL || stubs->magic != SEFRA_STUBS_MAGIC) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"this Sefra library provides no stubs table", -1));
	return NULL;
    }
    /* Every interpreter of the process gets the same table. */
    if (sefraStubsPtr != stubs) {
	sefraStubsPtr = stubs;
    }
    return actual;
}
