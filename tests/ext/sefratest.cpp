// sefratest.cpp --
//
// A test-only extension for the tcltest files. It reaches the library
// only through the exported functions, as any native client would:
//
//   ::sefratest::wire              makes the native commands of
//                                  ::sefra::Object::instcmd and
//                                  ::sefra::Class::instcmd instance methods
//                                  of the two root classes, where the class
//                                  has no method of that name yet
//   ::sefratest::instvar obj name ?local?   SefraInstVar
//   ::sefratest::unset obj name ?index?     SefraUnsetInstVar2
//   ::sefratest::removeimethod cl name      SefraRemoveIMethod
//   ::sefratest::heapinuse         the bytes the process has allocated
//                                  and not freed (Tcl's pools included), for
//                                  tests that look for growing memory
//   ::sefratest::leak              leaks a malloc block, for the test that
//                                  shows the sanitizer build catches leaks
//   ::sefratest::leakobj           leaks a Tcl value (a reference that is
//                                  never given back), for the test that
//                                  shows heapinuse sees such leaks

#include <tcl.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator statistics (GCC ships no header).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

#include "sefra.h"

namespace {

int wireClass(Tcl_Interp *interp, const char *className) {
    SefraClass *cl = SefraGetClass(interp, className);
    if (cl == nullptr) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("no class %s", className));
        return TCL_ERROR;
    }
    std::string pattern = std::string("info commands ") + className + "::instcmd::*";
    if (Tcl_Eval(interp, pattern.c_str()) != TCL_OK) {
        return TCL_ERROR;
    }
    Tcl_Obj *names = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(names);
    int count;
    Tcl_Obj **elements;
    Tcl_ListObjGetElements(nullptr, names, &count, &elements);
    for (int i = 0; i < count; i++) {
        const char *full = Tcl_GetString(elements[i]);
        std::string tail(full);
        tail = tail.substr(tail.rfind("::") + 2);
        std::string method = std::string("::sefra::classes") + className + "::" + tail;
        Tcl_CmdInfo info;
        if (Tcl_FindCommand(interp, method.c_str(), nullptr, TCL_GLOBAL_ONLY) != nullptr ||
            !Tcl_GetCommandInfo(interp, full, &info)) {
            continue;
        }
        // Registered without client data, the method gets the receiver.
        SefraAddIMethod(interp, cl, tail.c_str(), info.objProc, nullptr, nullptr);
    }
    Tcl_DecrRefCount(names);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int wireCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, "");
        return TCL_ERROR;
    }
    if (wireClass(interp, "::sefra::Object") != TCL_OK) {
        return TCL_ERROR;
    }
    return wireClass(interp, "::sefra::Class");
}

SefraObject *objectArg(Tcl_Interp *interp, Tcl_Obj *name) {
    SefraObject *obj = SefraGetObject(interp, Tcl_GetString(name));
    if (obj == nullptr) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("no object %s", Tcl_GetString(name)));
    }
    return obj;
}

int instvarCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 3 || objc > 4) {
        Tcl_WrongNumArgs(interp, 1, objv, "obj name ?local?");
        return TCL_ERROR;
    }
    SefraObject *obj = objectArg(interp, objv[1]);
    if (obj == nullptr) {
        return TCL_ERROR;
    }
    return SefraInstVar(obj, interp, Tcl_GetString(objv[2]),
                        objc == 4 ? Tcl_GetString(objv[3]) : nullptr);
}

int unsetCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 3 || objc > 4) {
        Tcl_WrongNumArgs(interp, 1, objv, "obj name ?index?");
        return TCL_ERROR;
    }
    SefraObject *obj = objectArg(interp, objv[1]);
    if (obj == nullptr) {
        return TCL_ERROR;
    }
    return SefraUnsetInstVar2(obj, interp, Tcl_GetString(objv[2]),
                              objc == 4 ? Tcl_GetString(objv[3]) : nullptr, TCL_LEAVE_ERR_MSG);
}

int removeIMethodCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "class name");
        return TCL_ERROR;
    }
    SefraRemoveIMethod(interp, SefraGetClass(interp, Tcl_GetString(objv[1])),
                       Tcl_GetString(objv[2]));
    return TCL_OK;
}

// With AddressSanitizer, malloc statistics are its allocator's; freed
// blocks waiting in its quarantine are not counted.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

int heapInUseCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, "");
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(heapInUse())));
    return TCL_OK;
}

// The last pointer to the block is overwritten, so nothing reaches it.
void *volatile leakedBlock = nullptr;

int leakCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]) {
    leakedBlock = std::malloc(64);
    std::memset(leakedBlock, 1, 64);
    leakedBlock = nullptr;
    return TCL_OK;
}

int leakObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]) {
    Tcl_Obj *value = Tcl_NewStringObj("a value nobody releases", -1);
    Tcl_IncrRefCount(value);
    return TCL_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Sefratest_Init(Tcl_Interp *interp) {
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) {
        return TCL_ERROR;
    }
    // The library is reached through its stubs table only.
    if (Sefra_InitStubs(interp, "1.6", 0) == nullptr) {
        return TCL_ERROR;
    }
    if (SefraGetClass(interp, "::sefra::Object") == nullptr) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("load Sefra first", -1));
        return TCL_ERROR;
    }
    Tcl_CreateObjCommand(interp, "::sefratest::wire", wireCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::sefratest::instvar", instvarCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::sefratest::unset", unsetCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::sefratest::removeimethod", removeIMethodCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::sefratest::heapinuse", heapInUseCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::sefratest::leak", leakCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "::sefratest::leakobj", leakObjCmd, nullptr, nullptr);
    return Tcl_PkgProvide(interp, "Sefratest", "1.0");
}
