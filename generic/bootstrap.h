// bootstrap.h --
//
// The Tcl script evaluated at the end of start-up, embedded from
// library/sefra.tcl when the library is built.

#ifndef SEFRA_BOOTSTRAP_H
#define SEFRA_BOOTSTRAP_H

extern const char sefraBootstrapScript[];

#endif  // SEFRA_BOOTSTRAP_H
