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

#if defined(__GNUC__) && !defined(_WIN32)
#include <pthread.h>
static pthread_mutex_t stubsMutex = PTHREAD_MUTEX_INITIALIZER;
#endif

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
    /*
     * Every interpreter of the process gets the same table, and threads
     * start up concurrently: the pointer is stored once, by the first, and
     * every other thread sees that store before it calls through the
     * table (the acquire load, or the lock).
     */
#if defined(__GNUC__) && !defined(_WIN32)
    if (__atomic_load_n(&sefraStubsPtr, __ATOMIC_ACQUIRE) == NULL) {
	pthread_mutex_lock(&stubsMutex);
	if (sefraStubsPtr == NULL) {
	    __atomic_store_n(&sefraStubsPtr, stubs, __ATOMIC_RELEASE);
	}
	pthread_mutex_unlock(&stubsMutex);
    }
#else
    if (sefraStubsPtr == NULL) {
	sefraStubsPtr = stubs;
    }
#endif
    return actual;
}
