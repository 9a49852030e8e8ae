// autoname.h --
//
// The name counter of "new": a growing string of base-62 digits that
// never repeats a value within an interpreter; and the decimal writer of
// "#" levels.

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

// Room for any int in decimal, sign and terminating zero byte included.
constexpr int kDecimalBufferSize = 12;
// Writes value in decimal into buffer (kDecimalBufferSize bytes) and, when
// length is set, the number of characters written; returns buffer.
char *formatDecimal(char *buffer, int value, int *length);

#endif  // SEFRA_AUTONAME_H
