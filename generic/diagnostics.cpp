// diagnostics.cpp --
//
// Nothing here changes any state.

#include "diagnostics.h"

#include <cstdio>
#include <cstring>

#include "errorStream.h"
#include "tclAdapter.h"

namespace {

// Prints developer diagnostics to help follow Tcl frames, the method call stack and outdated
// commands. The trace command picks one of two dump functions by its single option; both walk
// linked entries from the interpreter's or runtime's current state and write with stdio straight
// to stderr, leaving the interpreter's result for the script alone. Deprecation notices come in
// from C callers or from a script command, and both end in the same helper, which goes through the
// diagnostic writer instead and drops the "Use" line when no replacement name is given.
void printDeprecation(Tcl_Interp *interp, const char *oldName, const char *newName) {
    writeDiagnosticf(interp, "**\n**\n** The command/method <%s> is deprecated.\n", oldName);
    if (newName != nullptr) {
        writeDiagnosticf(interp, "** Use <%s> instead.\n", newName);
    }
    writeDiagnostic(interp, "**\n");
}

}  // namespace

extern "C" {

// Writes Tcl's call frames, innermost first, to standard error.
int SefraStackDump(Tcl_Interp *interp) {
    std::fputs("     TCL STACK:\n", stderr);
    Tcl_CallFrame *frame = tcla::currentFrame(interp);
    if (frame == nullptr) {
        std::fputs("- ", stderr);
    }
    for (; frame != nullptr; frame = tcla::callerFrame(frame)) {
        std::fprintf(stderr, "\tFrame=%p ", static_cast<void *>(frame));
        Tcl_Command cmd = tcla::frameProcCommand(frame);
        if (cmd == nullptr) {
            std::fputs("- \n", stderr);
            // The loop's own step still runs after this, so a frame without a procedure does not
            // cut the walk short.
            continue;
        }
        std::fprintf(stderr, "caller %p ", static_cast<void *>(tcla::callerFrame(frame)));
        std::fprintf(stderr, "callerV %p ", static_cast<void *>(tcla::callerVarFrame(frame)));
        Tcl_Obj *name = Tcl_NewObj();
        // A new object starts with no references; taking one here lets the matching decrement
        // below free it.
        Tcl_IncrRefCount(name);
        // A deleted command can no longer be asked for its full name, so the name stays empty and
        // only the pointer identifies it.
        if (!tcla::cmdIsDeleted(cmd)) {
            Tcl_GetCommandFullName(interp, cmd, name);
        }
        std::fprintf(stderr, "%s (%p) lvl=%d\n", Tcl_GetString(name), static_cast<void *>(cmd),
                     tcla::frameLevel(frame));
        Tcl_DecrRefCount(name);
    }
    std::fputs("     VARFRAME:\n", stderr);
    // The variable frame can differ from the innermost call frame, for instance under uplevel,
    // hence its separate section.
    Tcl_CallFrame *varFrame = tcla::currentVarFrame(interp);
    std::fprintf(stderr, "\tFrame=%p", static_cast<void *>(varFrame));
    if (varFrame != nullptr) {
        std::fprintf(stderr, "caller %p", static_cast<void *>(tcla::callerFrame(varFrame)));
        Tcl_Command cmd = tcla::frameProcCommand(varFrame);
        if (cmd != nullptr) {
            Tcl_Obj *name = Tcl_NewObj();
            Tcl_IncrRefCount(name);
            if (!tcla::cmdIsDeleted(cmd)) {
                Tcl_GetCommandFullName(interp, cmd, name);
            }
            std::fprintf(stderr, " %s (%d)\n", Tcl_GetString(name), tcla::frameLevel(varFrame));
            Tcl_DecrRefCount(name);
            // Returning here skips the dash that stands for a missing frame or one without a
            // procedure.
            return 0;
        }
    }
    std::fputs("- \n", stderr);
    return 0;
}

// Writes the system's call stack, oldest entry first, to standard error.
int SefraCallStackDump(Tcl_Interp *interp) {
    SefraRuntimeState *rst = runtimeState(interp);
    SefraCallStackEntry *top = rst->callStackTop;
    std::fprintf(stderr, "     SEFRA CALLSTACK: (%d entries, top: %p) \n",
                 rst->callDepth, static_cast<void *>(top));
    int n = 1;
    // The base slot is stepped over before anything prints: with two calls active, e moves from
    // the base to entries 1 and 2, then stops because it equals top. With top at the base nothing
    // is listed.
    for (SefraCallStackEntry *e = rst->callStack; e != top; n++) {
        e = e->above;
        std::fprintf(stderr, "       %d: %p ", n, static_cast<void *>(e));
        if (e->self != nullptr) {
            std::fprintf(stderr, "OBJ %s (%p), ",
                         e->self->cmdName ? Tcl_GetString(e->self->cmdName) : "",
                         static_cast<void *>(e->self));
        }
        // findMethod leaves the class null for a method found in the object's own namespace, which
        // is what PROC marks here.
        if (e->cl != nullptr) {
            std::fprintf(stderr, "INSTPROC %s->",
                         e->cl->object.cmdName ? Tcl_GetString(e->cl->object.cmdName) : "");
        } else {
            std::fputs("PROC ", stderr);
        }
        // Once destroyedCmd is set the command is not asked for its name; the pointer is printed
        // at the end of the line instead.
        if (e->cmdPtr == nullptr || e->destroyedCmd != nullptr) {
            std::fputs("NULL, ", stderr);
        } else {
            std::fprintf(stderr, "%s (%p), ", Tcl_GetCommandName(interp, e->cmdPtr),
                         static_cast<void *>(e->cmdPtr));
        }
        std::fprintf(stderr, "frameType: %d, ", e->frameType);
        std::fprintf(stderr, "callType: %d ", e->callType);
        std::fprintf(stderr, "cframe %p  ", static_cast<void *>(e->currentFramePtr));
        // startProcBodyIn records a procedure's frame only after the body is set up, so an entry
        // can still lack one, for example while a filter's guard runs.
        if (e->currentFramePtr != nullptr) {
            std::fprintf(stderr, "l=%d ", tcla::frameLevel(e->currentFramePtr));
        }
        if (e->destroyedCmd != nullptr) {
            std::fprintf(stderr, "--destroyed cmd set (%p) ", static_cast<void *>(e->destroyedCmd));
        }
        std::fputs("\n", stderr);
    }
    return 0;
}

int Sefra_TraceObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2) {
        return SefraObjErrArgCnt(interp, nullptr, "::sefra::trace");
    }
    const char *option = Tcl_GetString(objv[1]);
    // Options must match exactly; abbreviations reach the error below.
    if (std::strcmp(option, "stack") == 0) {
        SefraStackDump(interp);
        return TCL_OK;
    }
    if (std::strcmp(option, "callstack") == 0) {
        SefraCallStackDump(interp);
        return TCL_OK;
    }
    return SefraVarErrMsg(interp, "sefratrace: unknown option", nullptr);
}

int SefraDeprecatedMsg(const char *oldName, const char *newName) {
    // No interpreter is at hand here, so the writer gets null. The old name must be a real string,
    // while the new one may be null.
    printDeprecation(nullptr, oldName, newName);
    return 0;
}

}  // extern "C"

int deprecatedCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    // The count includes the command word: "deprecated foo" gives 2 and "deprecated foo bar" gives
    // 3.
    if (objc < 2 || objc > 3) {
        return SefraObjErrArgCnt(interp, nullptr, "deprecated oldcmd ?newcmd?");
    }
    printDeprecation(interp, Tcl_GetString(objv[1]), objc == 3 ? Tcl_GetString(objv[2]) : nullptr);
    return TCL_OK;
}
