// methodnames.h --
//
// The Tcl type of method name values: a name remembers its hash, and the
// methods that the instances of a few classes found last under it, so
// that dispatch and the call chains hash a name once and dispatch finds
// a method again without a lookup.

#ifndef SEFRA_METHODNAMES_H
#define SEFRA_METHODNAMES_H

#include "sefraInt.h"

// A method name's value remembers its hash and the methods that the
// instances of a few classes found last under it (a call site may see
// objects of several classes), each valid like the class's cache (same
// epoch, command neither deleted nor renamed). Only a value of no other
// type becomes one, so no other use of the value is disturbed; its string
// is never dropped.
struct MethodNameSlot {
    SefraClass *base;     // weak: the class the lookup started from, or NULL
    unsigned long epoch;  // tcla::lookupEpoch when cmd was found
    Tcl_Command cmd;      // strong (a Command refCount), or NULL
    SefraClass *cl;       // weak, like base: where cmd was found
};
constexpr unsigned kMethodNameSlots = 4;
struct MethodNameRep {
    unsigned hash;  // first: methodNameHash reads it
    unsigned replace;  // the slot a new class takes next
    MethodNameSlot slots[kMethodNameSlots];
};

// The type of a method name's value that remembers its hash (first in
// the record) and what a lookup found under it (methodnames.cpp).
extern const Tcl_ObjType methodNameType;
unsigned methodNameHashSlow(Tcl_Obj *nameObj, const char *methodName);
// The hash of a method name, remembered in its value where it can be.
inline unsigned methodNameHash(Tcl_Obj *nameObj, const char *methodName) {
    if (__builtin_expect(nameObj->typePtr == &methodNameType, 1)) {
        return *static_cast<const unsigned *>(nameObj->internalRep.twoPtrValue.ptr1);
    }
    return methodNameHashSlow(nameObj, methodName);
}

// The name's record, made on first use; NULL for a value of another type.
MethodNameRep *methodNameRepSlow(Tcl_Obj *nameObj, const char *methodName);
inline MethodNameRep *methodNameRep(Tcl_Obj *nameObj, const char *methodName) {
    if (__builtin_expect(nameObj->typePtr == &methodNameType, 1)) {
        return static_cast<MethodNameRep *>(nameObj->internalRep.twoPtrValue.ptr1);
    }
    return methodNameRepSlow(nameObj, methodName);
}

#endif  // SEFRA_METHODNAMES_H
