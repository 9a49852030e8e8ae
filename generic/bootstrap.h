// bootstrap.h --
//
// The Tcl script evaluated at the end of start-up, embedded from
// library/sefra.tcl when the library is built.

#ifndef SEFRA_BOOTSTRAP_H
#define SEFRA_BOOTSTRAP_H

extern const char sefraBootstrapScript[];
// Evaluated after it in safe interpreters (library/safe.tcl).
extern const char sefraSafeScript[];

#endif  // SEFRA_BOOTSTRAP_H
