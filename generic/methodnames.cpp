// methodnames.cpp --
//
// A name becomes a method name only when it has no other type, so no
// other use of the value is disturbed; its string is never dropped.

#include "methodnames.h"

#include "memory.h"
#include "tclAdapter.h"

namespace {

// Only cmd is counted in a slot; base and cl are weak, so they are dropped without a release.
void freeMethodNameRep(Tcl_Obj *objPtr) {
    MethodNameRep *rep = static_cast<MethodNameRep *>(objPtr->internalRep.twoPtrValue.ptr1);
    for (MethodNameSlot &slot : rep->slots) {
        if (slot.cmd != nullptr) {
            tcla::cmdRelease(slot.cmd);
        }
    }
    sefraFree(rep);
    objPtr->typePtr = nullptr;
}

// Declared ahead because methodNameType points to this function, whose body in turn takes the
// address of methodNameType.
void dupMethodNameRep(Tcl_Obj *src, Tcl_Obj *dup);

}  // namespace

// With no update-string procedure, Tcl could not rebuild a lost string, which is why
// methodNameRepSlow refuses a value whose bytes is NULL.
const Tcl_ObjType methodNameType = {"sefraMethodName", freeMethodNameRep, dupMethodNameRep,
                                    nullptr, nullptr};

namespace {

void dupMethodNameRep(Tcl_Obj *src, Tcl_Obj *dup) {
    const MethodNameRep *from = static_cast<MethodNameRep *>(src->internalRep.twoPtrValue.ptr1);
    MethodNameRep *rep = sefraNew<MethodNameRep>();
    *rep = *from;
    // The struct copy duplicated the cmd pointers without counting them; each record needs its own
    // reference, since freeMethodNameRep releases one per filled slot.
    for (MethodNameSlot &slot : rep->slots) {
        if (slot.cmd != nullptr) {
            tcla::cmdHold(slot.cmd);
        }
    }
    dup->internalRep.twoPtrValue.ptr1 = rep;
    dup->internalRep.twoPtrValue.ptr2 = nullptr;
    dup->typePtr = &methodNameType;
}

}  // namespace

MethodNameRep *methodNameRepSlow(Tcl_Obj *nameObj, const char *methodName) {
    if (nameObj->typePtr != nullptr || nameObj->bytes == nullptr) {
        return nullptr;
    }
    MethodNameRep *rep = sefraNew<MethodNameRep>();
    // Later calls return this hash without looking at methodName, so methodName must be the text
    // of nameObj.
    rep->hash = tcla::nameHash(methodName);
    rep->replace = 0;
    for (MethodNameSlot &slot : rep->slots) {
        slot = MethodNameSlot{nullptr, 0, nullptr, nullptr};
    }
    nameObj->internalRep.twoPtrValue.ptr1 = rep;
    nameObj->internalRep.twoPtrValue.ptr2 = nullptr;
    nameObj->typePtr = &methodNameType;
    return rep;
}

unsigned methodNameHashSlow(Tcl_Obj *nameObj, const char *methodName) {
    // A value that already has another type, such as a list, gets no record and is hashed anew on
    // each call.
    MethodNameRep *rep = methodNameRep(nameObj, methodName);
    return rep != nullptr ? rep->hash : tcla::nameHash(methodName);
}
