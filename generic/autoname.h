// autoname.h --
//
// The name counter of "new": a growing string of base-62 digits that
// never repeats a value within an interpreter.

#ifndef SEFRA_AUTONAME_H
#define SEFRA_AUTONAME_H

#include "sefraInt.h"

constexpr const char kAutonameAlphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

void autonameCounterInit(SefraAutonameCounter *counter);
// Advances the counter; the new value is the counter->digits characters
// from the returned pointer.
const char *autonameCounterNext(SefraAutonameCounter *counter);
void autonameCounterFree(SefraAutonameCounter *counter);

#endif  // SEFRA_AUTONAME_H
