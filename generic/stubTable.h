// stubTable.h --
//
// The library's stubs table, provided with the package (sefraDecls.h
// describes it).

#ifndef SEFRA_STUBTABLE_H
#define SEFRA_STUBTABLE_H

#include "sefra.h"

SefraStubs *sefraStubTable();

#endif  // SEFRA_STUBTABLE_H
