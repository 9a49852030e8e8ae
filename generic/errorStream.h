// errorStream.h --
//
// Where the system's diagnostics go. A trusted interpreter writes them to
// the process's standard error; a safe one only to a channel "stderr"
// that its master has given it, and drops them otherwise, so that an
// untrusted script cannot write to the process's error stream.

#ifndef SEFRA_ERRORSTREAM_H
#define SEFRA_ERRORSTREAM_H

#include <tcl.h>

// Writes text as it is (interp may be NULL: the process's stream).
void writeDiagnostic(Tcl_Interp *interp, const char *text);
// The same with printf formatting.
void writeDiagnosticf(Tcl_Interp *interp, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

#endif  // SEFRA_ERRORSTREAM_H
