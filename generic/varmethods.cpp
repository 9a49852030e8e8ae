// varmethods.cpp --
//
// Native methods run in their caller's call-stack context (dispatch
// pushes no entry for them), so the top entry is the method that called
// them. Every change of the interpreter's frames is undone on every path
// out.

#include "varmethods.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "dispatch.h"
#include "callstack.h"
#include "errorStream.h"
#include "memory.h"
#include "objects.h"
#include "records.h"
#include "selfnext.h"
#include "tclAdapter.h"
#include "vars.h"

namespace {

constexpr const char *kVolatileDuringShutdown = "Can't make objects volatile during shutdown\n";
constexpr const char *kVolatileDestroyFailed = "Destroy for volatile object failed";
constexpr const char *kAutonameFailed =
    "Autoname failed. Probably format string (with %) was not well-formed";

// ---------------------------------------------------------------------
// vwait.

// The trace's client data. It lives on the heap, not on the waiting C
// frame: if the trace cannot be removed when the wait ends, a later write
// must still find valid memory (the record is then left allocated).
struct VwaitState {
    int done;       // the variable was written or unset
    int traceGone;  // Tcl removed the trace (the variable was unset)
};

char *vwaitTraceProc(ClientData cd, Tcl_Interp *, const char *, const char *, int flags) {
    VwaitState *state = static_cast<VwaitState *>(cd);
    state->done = 1;
    if (flags & TCL_TRACE_DESTROYED) {
        state->traceGone = 1;
    }
    return nullptr;
}

constexpr int kVwaitTraceFlags = TCL_TRACE_WRITES | TCL_TRACE_UNSETS;

// Removes the wait's trace from the variable seen in obj's frame; true
// when the trace is known to be gone.
bool removeVwaitTrace(Tcl_Interp *interp, SefraObject *obj, const char *name, VwaitState *state) {
    if (state->traceGone) {
        return true;
    }
    ObjectFrame frame(interp, obj);
    int flags = kVwaitTraceFlags | frame.nsFlag();
    ClientData cd = nullptr;
    while ((cd = Tcl_VarTraceInfo(interp, name, flags, vwaitTraceProc, cd)) != nullptr) {
        if (cd == state) {
            Tcl_UntraceVar(interp, name, flags, vwaitTraceProc, state);
            return true;
        }
    }
    return state->traceGone != 0;
}

}  // namespace

// Events run at the global level and may do anything to the object, its
// frame included; the object frame is therefore pushed only around the
// trace calls, not across the event loop.
int vwaitMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const objv[]) {
    RecordHold hold(obj);
    Tcl_Obj *nameObj = objv[1];
    Tcl_IncrRefCount(nameObj);
    const char *name = Tcl_GetString(nameObj);
    Var *var;
    {
        ObjectFrame frame(interp, obj);
        var = tcla::lookupVar(interp, name, nullptr, frame.nsFlag(), "obj vwait", true, false,
                              nullptr);
    }
    if (var == nullptr) {
        int result = SefraVarErrMsg(interp, "Can't lookup (and create) variable ", name, " on ",
                                    Tcl_GetString(hold.name()), nullptr);
        Tcl_DecrRefCount(nameObj);
        return result;
    }
    VwaitState *state = sefraNew<VwaitState>();
    int result;
    {
        ObjectFrame frame(interp, obj);
        result =
            Tcl_TraceVar(interp, name, kVwaitTraceFlags | frame.nsFlag(), vwaitTraceProc, state);
    }
    if (result != TCL_OK) {
        sefraFree(state);
        Tcl_DecrRefCount(nameObj);
        return result;
    }
    bool eventsLeft = true;
    bool limited = false;
    while (!state->done) {
        if (Tcl_DoOneEvent(TCL_ALL_EVENTS) == 0) {
            eventsLeft = false;
            break;
        }
        // As Tcl's own vwait: a resource limit ends the wait.
        if (Tcl_LimitExceeded(interp)) {
            limited = true;
            break;
        }
    }
    if (removeVwaitTrace(interp, obj, name, state)) {
        sefraFree(state);
    }
    Tcl_ResetResult(interp);
    if (limited) {
        result = SefraErrMsg(interp, "limit exceeded", TCL_STATIC);
    } else if (!eventsLeft) {
        result = SefraVarErrMsg(interp, "can't wait for variable '", name, "':  would wait forever",
                                nullptr);
    }
    Tcl_DecrRefCount(nameObj);
    return result;
}

// ---------------------------------------------------------------------
// volatile.

char *volatileTraceProc(ClientData cd, Tcl_Interp *interp, const char *, const char *, int flags) {
    Tcl_Obj *name = static_cast<Tcl_Obj *>(cd);
    SefraRuntimeState *rst = (flags & TCL_INTERP_DESTROYED) != 0 ? nullptr : runtimeState(interp);
    char *message = nullptr;
    SefraObject *obj = nullptr;
    // Only the object the trace was made for: a later object of the same
    // name has a name value of its own.
    if (rst != nullptr && objectFromValue(interp, name, &obj) == TCL_OK && obj != nullptr &&
        obj->cmdName == name) {
        if (obj->opt != nullptr) {
            sefraFree(obj->opt->volatileVarName);
            obj->opt->volatileVarName = nullptr;
        }
        if (!(obj->flags & SEFRA_VOLATILE_DETACHED)) {
            Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
            tcla::UnwindPause unwinding(interp);
            Tcl_Obj *call[2] = {name, globalName(rst, kGnDestroy)};
            // A class without destroy must not create an object "destroy".
            if (dispatchMethod(obj, interp, 2, call, SEFRA_CM_NO_UNKNOWN) != TCL_OK) {
                message = const_cast<char *>(kVolatileDestroyFailed);
            }
            Tcl_RestoreInterpState(interp, saved);
        }
    }
    // The trace's reference; also when the interpreter goes, which would
    // otherwise keep the record allocated for ever.
    Tcl_DecrRefCount(name);
    return message;
}

namespace {

bool hasVolatileTrace(Tcl_Interp *interp, const char *varName, Tcl_Obj *name) {
    ClientData cd = nullptr;
    while ((cd = Tcl_VarTraceInfo(interp, varName, 0, volatileTraceProc, cd)) != nullptr) {
        if (cd == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool unsetVolatileVariable(Tcl_Interp *interp, SefraObject *obj, int *result) {
    if (obj->opt == nullptr || obj->opt->volatileVarName == nullptr) {
        return false;
    }
    // A copy: the trace frees the record's name during the unset.
    Tcl_DString nameCopy;
    Tcl_DStringInit(&nameCopy);
    const char *varName = Tcl_DStringAppend(&nameCopy, obj->opt->volatileVarName, -1);
    auto unsetIn = [&](Tcl_CallFrame *frame) {
        VarFrameGuard switched(interp, frame);
        if (!hasVolatileTrace(interp, varName, obj->cmdName)) {
            return false;
        }
        *result = Tcl_UnsetVar2(interp, varName, nullptr, 0);
        return true;
    };
    // The current variable frame first (it may be an uplevel's), then every
    // frame on Tcl's stack: code evaluated at the global level (an event
    // handler, say) has no variable-frame link to the procedures below it.
    Tcl_CallFrame *current = tcla::currentVarFrame(interp);
    bool found = unsetIn(current);
    for (Tcl_CallFrame *frame = tcla::currentFrame(interp); !found && frame != nullptr;
         frame = tcla::callerFrame(frame)) {
        found = frame != current && unsetIn(frame);
    }
    Tcl_DStringFree(&nameCopy);
    return found;
}

// "volatile": ties the object to a variable of the caller named like
// its tail; unsetting it (leaving the caller's frame) destroys the
// object.
int volatileMethod(SefraObject *obj, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
    if (runtimeState(interp)->exitHandlerDestroyRound != kExitRunning) {
        writeDiagnosticf(interp, "### %s", kVolatileDuringShutdown);
        return SefraErrMsg(interp, kVolatileDuringShutdown, TCL_STATIC);
    }
    if (obj->teardown == nullptr) {
        return TCL_OK;  // being torn down: nothing to tie
    }
    VarFrameGuard active(interp);
    active.useActive();
    const char *fullName = Tcl_GetString(obj->cmdName);
    const char *tail = fullName;
    for (const char *p = fullName; (p = std::strstr(p, "::")) != nullptr; p += 2) {
        tail = p + 2;
    }
    // With Tcl's message, where no message at all would leave the caller
    // guessing why the object did not become volatile.
    if (Tcl_SetVar2(interp, tail, nullptr, fullName, TCL_LEAVE_ERR_MSG) == nullptr) {
        return TCL_ERROR;
    }
    SefraObjectOptions *opt = requireObjectOptions(obj);
    int result = Tcl_TraceVar(interp, tail, TCL_TRACE_UNSETS, volatileTraceProc, obj->cmdName);
    if (result == TCL_OK) {
        size_t length = std::strlen(tail);
        char *varName = sefraNewArray<char>(length + 1);
        std::memcpy(varName, tail, length);
        sefraFree(opt->volatileVarName);
        opt->volatileVarName = varName;
        Tcl_IncrRefCount(obj->cmdName);
    }
    return result;
}

// ---------------------------------------------------------------------
// autoname.

// Advances (or with reset drops) the counter of base in obj's
// "__autonames" array and formats the next name; see varmethods.h.
Tcl_Obj *autonameValue(Tcl_Interp *interp, Tcl_Obj *base, SefraObject *obj, bool instance,
                       bool reset) {
    SefraRuntimeState *rst = runtimeState(interp);
    Tcl_Obj *counters = globalName(rst, kGnAutonames);
    ObjectFrame frame(interp, obj);
    int flags = TCL_LEAVE_ERR_MSG | frame.nsFlag();
    Tcl_Obj *counter = Tcl_ObjGetVar2(interp, counters, base, frame.nsFlag());
    if (counter != nullptr) {
        int value = 0;
        (void)Tcl_GetIntFromObj(nullptr, counter, &value);
        if (Tcl_IsShared(counter)) {
            counter = Tcl_DuplicateObj(counter);
        }
        Tcl_SetIntObj(counter, value + 1);
        Tcl_Obj *stored = Tcl_ObjSetVar2(interp, counters, base, counter, flags);
        if (stored != nullptr) {
            counter = stored;
        }
    }
    if (reset) {
        if (counter != nullptr) {
            (void)Tcl_UnsetVar2(interp, Tcl_GetString(counters), Tcl_GetString(base), flags);
        }
        Tcl_Obj *empty = globalName(rst, kGnEmpty);
        Tcl_IncrRefCount(empty);
        return empty;
    }
    if (counter == nullptr) {
        counter = globalName(rst, kGnOne);
        (void)Tcl_ObjSetVar2(interp, counters, base, counter, flags);
    }
    // The counter may be the variable's own value: hold it while we use it.
    Tcl_IncrRefCount(counter);
    int length;
    const char *baseStr = Tcl_GetStringFromObj(base, &length);
    Tcl_Obj *name;
    if (instance && length > 0 && std::isupper(static_cast<unsigned char>(baseStr[0]))) {
        char first = static_cast<char>(std::tolower(static_cast<unsigned char>(baseStr[0])));
        name = Tcl_NewStringObj(&first, 1);
        Tcl_AppendToObj(name, baseStr + 1, length - 1);
    } else {
        name = Tcl_DuplicateObj(base);
    }
    Tcl_IncrRefCount(name);
    bool isFormat = false;
    for (const char *p = Tcl_GetString(name); *p != '\0'; p++) {
        if (*p == '%') {
            if (p[1] != '%') {
                isFormat = true;
                break;
            }
            p++;
        }
    }
    if (!isFormat) {
        if (Tcl_IsShared(name)) {
            Tcl_Obj *copy = Tcl_DuplicateObj(name);
            Tcl_IncrRefCount(copy);
            Tcl_DecrRefCount(name);
            name = copy;
        }
        Tcl_AppendObjToObj(name, counter);
    } else {
        Tcl_Obj *kept = Tcl_GetObjResult(interp);
        Tcl_IncrRefCount(kept);
        Tcl_Obj *call[3] = {globalName(rst, kGnFormat), name, counter};
        int result = Tcl_EvalObjv(interp, 3, call, 0);
        Tcl_DecrRefCount(name);
        if (result != TCL_OK) {
            Tcl_DecrRefCount(kept);
            Tcl_DecrRefCount(counter);
            return nullptr;
        }
        name = Tcl_DuplicateObj(Tcl_GetObjResult(interp));
        Tcl_IncrRefCount(name);
        Tcl_SetObjResult(interp, kept);
        Tcl_DecrRefCount(kept);
    }
    Tcl_DecrRefCount(counter);
    return name;
}

int autonameMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    bool instance = false;
    bool reset = false;
    bool usage = false;
    if (objc == 3) {
        const char *option = Tcl_GetString(objv[1]);
        instance = std::strcmp(option, "-instance") == 0;
        reset = std::strcmp(option, "-reset") == 0;
        usage = !instance && !reset;
    }
    if (usage) {
        return SefraObjErrArgCnt(interp, obj->cmdName, kAutonameUsage);
    }
    Tcl_Obj *value = autonameValue(interp, objv[objc - 1], obj, instance, reset);
    if (value == nullptr) {
        return SefraErrMsg(interp, kAutonameFailed, TCL_STATIC);
    }
    Tcl_SetObjResult(interp, value);
    Tcl_DecrRefCount(value);
    return TCL_OK;
}

// ---------------------------------------------------------------------
// upvar and uplevel.

// "upvar ?level? otherVar localVar ...": Tcl's upvar, relative to the
// method that called the object, not to interceptors.
int upvarMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    // An odd number of words after the method name starts with a level.
    Tcl_Obj *level;
    int first;
    if (objc % 2 == 0) {
        level = objv[1];
        first = 2;
    } else {
        level = callingLevel(interp);
        first = 1;
    }
    Tcl_IncrRefCount(level);
    int result = TCL_OK;
    {
        VarFrameGuard active(interp);
        if (callStackInInterceptedCall(runtimeState(interp), obj)) {
            active.useActive();
        }
        const char *levelStr = Tcl_GetString(level);
        for (int i = first; i + 1 < objc && result == TCL_OK; i += 2) {
            result = Tcl_UpVar2(interp, levelStr, Tcl_GetString(objv[i]), nullptr,
                                Tcl_GetString(objv[i + 1]), 0);
        }
    }
    Tcl_DecrRefCount(level);
    return result;
}

// "uplevel ?level? command ?arg ...?": evaluates the command at the
// level given; with the command alone, in the frame of the method that
// called the running one (or at the global level).
int uplevelMethod(SefraObject *, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    int first = 1;
    Tcl_CallFrame *frame = nullptr;
    if (objc >= 3) {
        int found = tcla::getFrame(interp, Tcl_GetString(objv[1]), &frame);
        if (found < 0) {
            return TCL_ERROR;
        }
        if (found == 1) {
            first = 2;
        }
    } else {
        // The frame of the method that called the running one; without
        // one, the global level.
        SefraCallStackEntry *caller = callingMethodEntry(runtimeState(interp));
        frame = caller != nullptr ? caller->currentFramePtr : nullptr;
    }
    if (frame == nullptr) {
        frame = tcla::rootFrame(interp);
    }
    int result;
    {
        VarFrameGuard switched(interp, frame);
        if (objc - first == 1) {
            result = Tcl_EvalObjEx(interp, objv[first], TCL_EVAL_DIRECT);
        } else {
            Tcl_Obj *script = Tcl_ConcatObj(objc - first, objv + first);
            Tcl_IncrRefCount(script);
            result = Tcl_EvalObjEx(interp, script, TCL_EVAL_DIRECT);
            Tcl_DecrRefCount(script);
        }
        if (result == TCL_ERROR) {
            char line[64];
            std::snprintf(line, sizeof line, "\n    (\"uplevel\" body line %d)",
                          Tcl_GetErrorLine(interp));
            Tcl_AddObjErrorInfo(interp, line, -1);
        }
    }
    return result;
}

// ---------------------------------------------------------------------
// instvar

// "instvar ?vars?": links each variable (a name, or {name localName})
// into the calling method's frame.
int instvarMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    VarFrameGuard varFrame(interp);
    if (callStackInInterceptedCall(runtimeState(interp), obj)) {
        varFrame.useActive();
    }
    // Tcl 8.6 always has a variable frame, the global one included; there
    // the instance variables are created and nothing is linked.
    if (tcla::currentVarFrame(interp) == nullptr) {
        return SefraVarErrMsg(interp, "instvar used on ",
                              obj->cmdName != nullptr ? Tcl_GetString(obj->cmdName) : "",
                              ", but callstack is not in procedure scope", nullptr);
    }
    int result = TCL_OK;
    for (int i = 1; i < objc && result == TCL_OK; i++) {
        result = linkInstVarArg(interp, obj, objv[i]);
    }
    return result;
}

extern "C" {

int SefraInstVar(SefraObject *obj, Tcl_Interp *interp, const char *name, const char *destName) {
    if (obj == nullptr || name == nullptr) {
        return TCL_ERROR;
    }
    SefraRuntimeState *rst = runtimeState(interp);
    // One argument of instvar: the list of the name and, if given, the local name.
    Tcl_Obj *words[2] = {Tcl_NewStringObj(name, -1),
                         destName != nullptr ? Tcl_NewStringObj(destName, -1) : nullptr};
    Tcl_Obj *varArg = Tcl_NewListObj(destName != nullptr ? 2 : 1, words);
    Tcl_IncrRefCount(varArg);
    Tcl_Obj *call[2] = {globalName(rst, kGnInstvar), varArg};
    int result = instvarMethod(obj, interp, 2, call);
    Tcl_DecrRefCount(varArg);
    return result;
}

}  // extern "C"
