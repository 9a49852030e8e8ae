// bootstrap.h --
//
// The Tcl scripts embedded from library/ when the library is built
// (tools/embed.cmake writes the lists): the bootstrap scripts evaluated at
// the end of start-up, and the one evaluated after them in safe
// interpreters. Plain C++, so that the generated sources need no other
// header.

#ifndef SEFRA_BOOTSTRAP_H
#define SEFRA_BOOTSTRAP_H

// An embedded script and the file it was made from. A list of them ends
// with an entry whose text is null.
struct SefraScript {
    const char *file;  // static: the source file's path in the source tree
    const char *text;  // static, NUL-terminated
};

// library/wiring.tcl, slots.tcl, utilities.tcl, copy.tcl and packages.tcl,
// in the order they are evaluated.
extern const SefraScript sefraBootstrapScripts[];
// Evaluated after them in safe interpreters (library/safe.tcl).
extern const SefraScript sefraSafeScripts[];

#endif  // SEFRA_BOOTSTRAP_H
