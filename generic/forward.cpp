// forward.cpp --
//
// A forwarder's call takes one of three paths, cheapest first: the words
// handed on unchanged to an early-bound procedure; the target, the
// definition's words as read once when it was made (each as it is, %self
// or %proc) and the call's arguments; or a command built word by word
// through the substitution language. The first two allocate nothing on
// the non-recursive engine.
//
// The forward record outlives anything a call does to its command (a
// %-script or the target may redefine or delete the forwarder), because
// every running call holds a reference on it. Every word of a built command is held for
// the length of the call, so substituted values need no separate list and
// nothing the target does to the interpreter's values frees a word early.

#include "forward.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "callstack.h"
#include "alias.h"
#include "dispatch.h"
#include "errorStream.h"
#include "memory.h"
#include "objects.h"
#include "procs.h"
#include "records.h"
#include "tclAdapter.h"
#include "vars.h"

namespace {

constexpr const char *kForwardUsage =
    "forward method ?target? ?-default name? ?-objscope? ?-methodprefix string? ?args?";
constexpr const char *kInstforwardUsage =
    "instforward method ?target? ?-default name? ?-objscope? ?-methodprefix string? ?args?";

void releaseSpec(SefraForwardSpec *fwd) {
    if (--fwd->refCount > 0) {
        return;
    }
    if (fwd->target != nullptr) {
        Tcl_DecrRefCount(fwd->target);
    }
    if (fwd->defaults != nullptr) {
        Tcl_DecrRefCount(fwd->defaults);
    }
    if (fwd->methodPrefix != nullptr) {
        Tcl_DecrRefCount(fwd->methodPrefix);
    }
    if (fwd->args != nullptr) {
        Tcl_DecrRefCount(fwd->args);
    }
    if (fwd->boundCmd != nullptr) {
        tcla::cmdRelease(fwd->boundCmd);
    }
    if (fwd->owner != nullptr) {
        releaseObjectRecord(fwd->owner);
    }
    if (fwd->simpleWords != nullptr) {
        for (int i = 0; i < fwd->argCount; i++) {
            Tcl_DecrRefCount(fwd->simpleWords[i].word);
        }
        sefraFree(fwd->simpleWords);
    }
    sefraFree(fwd);
}

class [[nodiscard]] SpecHold {
  public:
    explicit SpecHold(SefraForwardSpec *fwd) : spec_(fwd) { spec_->refCount++; }
    ~SpecHold() { releaseSpec(spec_); }
    SpecHold(const SpecHold &) = delete;
    SpecHold &operator=(const SpecHold &) = delete;

  private:
    SefraForwardSpec *spec_;
};

bool beginsWith(Tcl_Obj *word, const char *prefix) {
    return std::strncmp(Tcl_GetString(word), prefix, std::strlen(prefix)) == 0;
}

// Reads once which words of the definition a call can use without the
// substitution language, and sets simpleCall when all can: the target
// with the call's arguments is the commonest such call.
void findSimpleWords(SefraForwardSpec *fwd) {
    // Without words after the target, -methodprefix has no effect.
    if (fwd->hasPositions || (fwd->methodPrefix != nullptr && fwd->args != nullptr) ||
        beginsWith(fwd->target, "%")) {
        return;
    }
    Tcl_Obj **elements = nullptr;
    int n = 0;
    if (fwd->args != nullptr) {
        Tcl_ListObjGetElements(nullptr, fwd->args, &n, &elements);
    }
    for (int i = 0; i < n; i++) {
        const char *s = Tcl_GetString(elements[i]);
        if (s[0] == '%' && std::strcmp(s, "%self") != 0 && std::strcmp(s, "%proc") != 0) {
            return;
        }
    }
    if (n > 0) {
        fwd->simpleWords = sefraNewArray<SefraForwardWord>(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            const char *s = Tcl_GetString(elements[i]);
            fwd->simpleWords[i].word = elements[i];
            Tcl_IncrRefCount(elements[i]);
            fwd->simpleWords[i].kind = s[0] != '%'                  ? SEFRA_FWD_LITERAL
                                       : std::strcmp(s, "%self") == 0 ? SEFRA_FWD_SELF
                                                                      : SEFRA_FWD_PROC;
        }
    }
    fwd->simpleCall = 1;
}

// Reads the definition words objv[2...]. On failure the message is set
// (the usage with receiver, or the early-binding lookup) and nothing is
// left allocated.
int parseForwardSpec(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], Tcl_Obj *receiver,
                     const char *usage, SefraForwardSpec **out) {
    SefraForwardSpec *fwd = sefraNew<SefraForwardSpec>();
    fwd->refCount = 1;
    bool earlyBinding = false;
    int i = 2;
    for (; i < objc; i++) {
        const char *word = Tcl_GetString(objv[i]);
        Tcl_Obj **slot = nullptr;
        if (std::strcmp(word, "-default") == 0) {
            slot = &fwd->defaults;
        } else if (std::strcmp(word, "-methodprefix") == 0) {
            slot = &fwd->methodPrefix;
        } else if (std::strcmp(word, "-objscope") == 0) {
            fwd->objscope = 1;
            continue;
        } else if (std::strcmp(word, "-earlybinding") == 0) {
            earlyBinding = true;
            continue;
        } else if (std::strcmp(word, "-verbose") == 0) {
            fwd->verbose = 1;
            continue;
        } else {
            break;
        }
        if (i + 1 >= objc) {
            releaseSpec(fwd);
            return SefraObjErrArgCnt(interp, receiver, usage);
        }
        Tcl_Obj *value = objv[++i];
        if (slot == &fwd->defaults &&
            Tcl_ListObjLength(nullptr, value, &fwd->defaultCount) != TCL_OK) {
            releaseSpec(fwd);
            return SefraObjErrArgCnt(interp, receiver, usage);
        }
        if (*slot != nullptr) {
            Tcl_DecrRefCount(*slot);  // given twice: the last one counts
        }
        *slot = value;
        Tcl_IncrRefCount(value);
    }

    Tcl_Obj *target = objv[1];
    if (i < objc) {
        target = objv[i];
        for (int k = i; k < objc; k++) {
            if (beginsWith(objv[k], "%@")) {
                fwd->hasPositions = 1;
            }
        }
        if (objc - i - 1 > 0) {
            fwd->argCount = objc - i - 1;
            fwd->args = Tcl_NewListObj(fwd->argCount, objv + i + 1);
            Tcl_IncrRefCount(fwd->args);
        }
    }
    // A word of the substitution language is not a command name, so it
    // is not qualified.
    if (fwd->objscope && !beginsWith(target, "::") && !beginsWith(target, "%")) {
        target = qualifyName(interp, Tcl_GetString(target), callingNamespace(interp));
    }
    fwd->target = target;
    Tcl_IncrRefCount(target);

    if (earlyBinding) {
        Tcl_Command cmd = Tcl_GetCommandFromObj(interp, target);
        if (cmd == nullptr) {
            SefraVarErrMsg(interp, "cannot lookup command '", Tcl_GetString(target), "'", nullptr);
            releaseSpec(fwd);
            return TCL_ERROR;
        }
        // Procs and objects stay late-bound: they are called by name, so a
        // redefined proc takes effect and an object dispatches as usual. A
        // command without an object procedure can only be evaluated.
        Tcl_ObjCmdProc *proc = tcla::cmdObjProc(cmd);
        if (proc != nullptr && proc != objectCmdProc && proc != tcla::objInterpProc()) {
            fwd->boundProc = proc;
            fwd->boundClientData = tcla::cmdObjClientData(cmd);
            fwd->boundCmd = cmd;
            tcla::cmdHold(cmd);
        }
    }
    fwd->directCall =
        fwd->args == nullptr && !beginsWith(target, "%") && fwd->boundProc != nullptr;
    findSimpleWords(fwd);
    *out = fwd;
    return TCL_OK;
}

int forwardError(Tcl_Interp *interp, const char *what, const char *word) {
    return SefraVarErrMsg(interp, "forward: ", what, word, nullptr);
}

// The list that follows "%1 " or "%argclindex " in text (the second
// element of text read as a list) in *list. kind names the word in the
// messages, word is the whole word.
int trailingList(Tcl_Interp *interp, const char *text, const char *kind, const char *word,
                 Tcl_Obj **list) {
    Tcl_Obj *textObj = Tcl_NewStringObj(text, -1);
    Tcl_IncrRefCount(textObj);
    int count;
    Tcl_Obj **elements;
    int result = TCL_OK;
    if (Tcl_ListObjGetElements(nullptr, textObj, &count, &elements) != TCL_OK) {
        result = SefraVarErrMsg(interp, "forward: ", kind, " must by a valid list, given: '", word,
                                "'", nullptr);
    } else if (count < 2) {
        result = SefraVarErrMsg(interp, "forward: ", kind, " must be followed by a list, given: '",
                                word, "'", nullptr);
    } else {
        int length;
        if (Tcl_ListObjLength(nullptr, elements[1], &length) != TCL_OK) {
            result = SefraVarErrMsg(interp, "forward: ", kind, " contains invalid list '",
                                    Tcl_GetString(elements[1]), "'", nullptr);
        } else {
            *list = elements[1];
            Tcl_IncrRefCount(*list);
        }
    }
    Tcl_DecrRefCount(textObj);
    return result;
}

struct CallState {
    Tcl_Interp *interp;
    int objc;                // the forwarder's call
    Tcl_Obj *const *objv;    // borrowed: objv[0] is the method name as called
    SefraForwardSpec *fwd;  // borrowed, held by the call
    SefraObject *obj;        // the receiver, held by the caller
    int inputIndex;          // the next call argument to append
    bool nr = false;         // the target runs on the non-recursive engine
    bool scheduled = false;  // nr: forwardDone holds the definition
};

inline Tcl_Obj *held(Tcl_Obj *value) {
    Tcl_IncrRefCount(value);
    return value;
}

// Element index of list (held by the caller) into *out, with a reference
// of its own; then gives list back.
void takeElement(Tcl_Obj *list, int index, Tcl_Obj **out) {
    Tcl_Obj *element;
    Tcl_ListObjIndex(nullptr, list, index, &element);
    *out = held(element);
    Tcl_DecrRefCount(list);
}

// Substitutes one word of the definition into *out, with a reference the
// caller gives back; *position gets a requested position (%@).
int substituteForwardArg(CallState *call, Tcl_Obj *word, Tcl_Obj **out, int *position) {
    Tcl_Interp *interp = call->interp;
    const char *s = Tcl_GetString(word);
    if (s[0] != '%') {
        *out = held(word);
        return TCL_OK;
    }
    const int nrargs = call->objc - 1;
    const long totalargs = call->fwd->argCount + nrargs;
    const char *text = s;
    if (s[1] == '@') {
        const char *digits = s + 2;
        char *end = nullptr;
        long p = std::strtol(digits, &end, 0);
        if (end == digits) {
            if (std::strncmp(digits, "end", 3) != 0) {
                return forwardError(interp, "invalid index specified in argument ", s);
            }
            p = totalargs;
            end = const_cast<char *>(digits) + 3;
        }
        if (p > totalargs || p < -totalargs) {
            return forwardError(interp, "invalid index specified in argument ", s);
        }
        if (*end != ' ') {
            return SefraVarErrMsg(interp, "forward: invaild syntax in '", s, "' use: %@<pos> <cmd>",
                                  nullptr);
        }
        if (p < 0) {
            p += totalargs;
        }
        if (position != nullptr) {
            *position = static_cast<int>(p);
        }
        text = end + 1;
        if (text[0] != '%') {
            *out = held(Tcl_NewStringObj(text, -1));
            return TCL_OK;
        }
    }

    const char *name = text + 1;
    if (std::strcmp(name, "self") == 0) {
        *out = held(call->obj->cmdName);
        return TCL_OK;
    }
    if (std::strcmp(name, "proc") == 0) {
        *out = held(call->objv[0]);
        return TCL_OK;
    }
    if (name[0] == '1' && (name[1] == '\0' || name[1] == ' ')) {
        Tcl_Obj *defaults = nullptr;
        if (name[1] == ' ') {
            if (trailingList(interp, text, "%1", s, &defaults) != TCL_OK) {
                return TCL_ERROR;
            }
        } else if (call->fwd->defaults != nullptr) {
            defaults = held(call->fwd->defaults);
        }
        int count = 0;
        if (defaults != nullptr) {
            Tcl_ListObjLength(nullptr, defaults, &count);
        }
        if (count > nrargs) {
            takeElement(defaults, nrargs, out);
            return TCL_OK;
        }
        if (defaults != nullptr) {
            Tcl_DecrRefCount(defaults);
        }
        if (call->objc <= 1) {
            return SefraObjErrArgCnt(interp, call->objv[0], "no argument given");
        }
        *out = held(call->objv[1]);
        call->inputIndex = 2;
        return TCL_OK;
    }
    if (std::strncmp(name, "argc", 4) == 0) {
        Tcl_Obj *list = nullptr;
        if (trailingList(interp, text, "%argclindex", s, &list) != TCL_OK) {
            return TCL_ERROR;
        }
        int count;
        Tcl_ListObjLength(nullptr, list, &count);
        if (nrargs >= count) {
            Tcl_DecrRefCount(list);
            return forwardError(interp, "not enough elements in specified list of ARGC argument ",
                                s);
        }
        takeElement(list, nrargs, out);
        return TCL_OK;
    }
    if (name[0] == '%') {
        *out = held(Tcl_NewStringObj(name, -1));
        return TCL_OK;
    }
    // Anything else is a script, run in the caller's context. Its text
    // stays valid: the words of a definition are held and never changed.
    // Only an error ends the call; with any other code the result is the
    // word, and the code's return options are dropped.
    int result = Tcl_EvalEx(interp, name, -1, 0);
    if (result == TCL_ERROR) {
        return result;
    }
    *out = held(Tcl_DuplicateObj(Tcl_GetObjResult(interp)));
    if (result != TCL_OK) {
        Tcl_ResetResult(interp);
    }
    return TCL_OK;
}

// Hands the finished command to its target.
int invokeTarget(SefraForwardSpec *fwd, Tcl_Interp *interp, int objc, Tcl_Obj *const words[]) {
    if (fwd->boundProc != nullptr) {
        // The bound client data dies with its command.
        if (tcla::cmdIsDeleted(fwd->boundCmd)) {
            return SefraVarErrMsg(interp, "cannot lookup command '", Tcl_GetString(fwd->target),
                                  "'", nullptr);
        }
        return fwd->boundProc(fwd->boundClientData, interp, objc, words);
    }
    SefraObject *target = nullptr;
    if (words[0]->typePtr != &sefraObjectType) {
        // A target named by a string: Tcl keeps the command it names in
        // the word. An object's command is called as Tcl's evaluation
        // would call it, counted as one nesting level as there.
        Tcl_Command cmd = tcla::interpHasTraces(interp) ? nullptr
                                                        : Tcl_GetCommandFromObj(interp, words[0]);
        if (cmd != nullptr && tcla::cmdObjProc(cmd) == objectCmdProc &&
            !tcla::cmdHasExecTraces(cmd) && tcla::enterNesting(interp)) {
            target = static_cast<SefraObject *>(tcla::cmdObjClientData(cmd));
            int result;
            if (objc == 1) {
                Tcl_Obj *call[2] = {words[0], globalName(runtimeState(interp), kGnDefaultmethod)};
                result = dispatchMethod(target, interp, 2, call, 0);
            } else {
                result = dispatchMethod(target, interp, objc, words, 0);
            }
            tcla::leaveNesting(interp, result, objc, words);
            return result;
        }
    } else if (objectFromValue(interp, words[0], &target) != TCL_OK) {
        target = nullptr;
    }
    if (target != nullptr) {
        if (objc == 1) {
            Tcl_Obj *call[2] = {words[0], globalName(runtimeState(interp), kGnDefaultmethod)};
            return dispatchMethod(target, interp, 2, call, 0);
        }
        return dispatchMethod(target, interp, objc, words, 0);
    }
    return Tcl_EvalObjv(interp, objc, words, 0);
}

// After the target: the words (on the evaluation stack, with a
// reference each) and the hold on the definition go. data: the words or
// NULL, their count, the definition.
int forwardDone(ClientData data[], Tcl_Interp *interp, int result) {
    Tcl_Obj **words = static_cast<Tcl_Obj **>(data[0]);
    if (words != nullptr) {
        int count = static_cast<int>(reinterpret_cast<intptr_t>(data[1]));
        for (int i = 0; i < count; i++) {
            Tcl_DecrRefCount(words[i]);
        }
        tcla::stackFree(interp, words);
    }
    releaseSpec(static_cast<SefraForwardSpec *>(data[2]));
    return result;
}

// A target that is an object gets its call from the engine, not from the
// forwarder's C frame: a forwarder that forwards to itself nests no C
// frames. data: the object (held), the words, their count.
int dispatchToTarget(ClientData data[], Tcl_Interp *interp, int result) {
    SefraObject *target = static_cast<SefraObject *>(data[0]);
    Tcl_Obj *const *words = static_cast<Tcl_Obj *const *>(data[1]);
    int objc = static_cast<int>(reinterpret_cast<intptr_t>(data[2]));
    if (result == TCL_OK) {
        if (target->flags & SEFRA_RELEASED) {
            result = TCL_ERROR;
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("invalid command name \"%s\"",
                                                   Tcl_GetString(words[0])));
        } else {
            result = dispatchMethodNR(target, interp, objc, words, 0);
        }
    }
    releaseObjectRecord(target);
    return result;
}

// How many forwarders call their object target from their own C frame,
// nested (in this thread).
constexpr int kDirectForwardDepth = 16;
__attribute__((tls_model("initial-exec"))) thread_local int directForwardDepth = 0;

// Called from here, a target that is itself a forwarder nests C frames;
// only a chain of them grows deep, and past a few levels the engine makes
// the call instead. words live until the call is over.
int dispatchTarget(SefraObject *target, Tcl_Interp *interp, int objc, Tcl_Obj *const words[]) {
    if (directForwardDepth < kDirectForwardDepth) {
        directForwardDepth++;
        int result = dispatchMethodNR(target, interp, objc, words, 0);
        directForwardDepth--;
        return result;
    }
    target->refCount++;
    Tcl_NRAddCallback(interp, dispatchToTarget, target, const_cast<Tcl_Obj **>(words),
                      reinterpret_cast<ClientData>(static_cast<intptr_t>(objc)), nullptr);
    return TCL_OK;
}

// The nesting level an object target was counted at goes, and an error
// is logged with the target's words as Tcl logs a command it evaluated.
int leaveNestingAfter(ClientData data[], Tcl_Interp *interp, int result) {
    tcla::leaveNesting(interp, result, static_cast<int>(reinterpret_cast<intptr_t>(data[1])),
                       static_cast<Tcl_Obj *const *>(data[0]));
    return result;
}

void releaseSpecData(void *data) { releaseSpec(static_cast<SefraForwardSpec *>(data)); }

// Room for the count held words of a call on the non-recursive engine,
// given back with the definition's hold when the call is over. The entry
// of this forwarder's own call keeps them when dispatch pushed one and it
// has room, without a callback; else they go on the evaluation stack and
// forwardDone is scheduled.
Tcl_Obj **callWords(Tcl_Interp *interp, SefraForwardSpec *fwd, int count) {
    SefraRuntimeState *rst = runtimeState(interp);
    SefraCallStackEntry *top = rst->callStackTop;
    if (count <= kOwnedWords && top != rst->callStack && top->cmdPtr != nullptr &&
        top->cmdPtr == fwd->methodCmd && !(top->callType & SEFRA_CSC_CALL_OWNS_WORDS)) {
        top->ownedCount = count;
        top->ownedRelease = releaseSpecData;
        top->ownedData = fwd;
        top->callType |= SEFRA_CSC_CALL_OWNS_WORDS;
        return top->ownedWords;
    }
    Tcl_Obj **words = static_cast<Tcl_Obj **>(
        tcla::stackAlloc(interp, sizeof(Tcl_Obj *) * static_cast<size_t>(count)));
    Tcl_NRAddCallback(interp, forwardDone, words,
                      reinterpret_cast<ClientData>(static_cast<intptr_t>(count)), fwd, nullptr);
    return words;
}

// -verbose: writes the call's words to standard error.
void traceCall(SefraForwardSpec *fwd, Tcl_Interp *interp, int objc, Tcl_Obj *const words[]) {
    if (fwd->verbose) {
        Tcl_Obj *list = held(Tcl_NewListObj(objc, words));
        writeDiagnosticf(interp, "calling %s\n", Tcl_GetString(list));
        Tcl_DecrRefCount(list);
    }
}

// The target on the non-recursive engine: it may yield. words live until
// the call is over (forwardDone, scheduled by the caller, gives them back).
int callForwardTargetNR(SefraForwardSpec *fwd, SefraObject *obj, Tcl_Interp *interp, int objc,
                        Tcl_Obj *const words[]) {
    traceCall(fwd, interp, objc, words);
    if (fwd->objscope) {
        if (obj->teardown == nullptr) {
            return SefraVarErrMsg(interp, "cannot call '", Tcl_GetString(words[0]),
                                  "': its object is being destroyed", nullptr);
        }
        pushObjectFrameNR(interp, obj);
    }
    if (fwd->boundProc != nullptr) {
        return invokeTarget(fwd, interp, objc, words);
    }
    SefraObject *target = nullptr;
    if (words[0]->typePtr != &sefraObjectType) {
        // A target named by a string: Tcl keeps the command it names in
        // the word. An object's command is called as Tcl's evaluation
        // would call it, counted as one nesting level as there.
        Tcl_Command cmd = tcla::interpHasTraces(interp) ? nullptr
                                                        : Tcl_GetCommandFromObj(interp, words[0]);
        if (objc > 1 && cmd != nullptr && tcla::cmdObjProc(cmd) == objectCmdProc &&
            !tcla::cmdHasExecTraces(cmd) && tcla::enterNesting(interp)) {
            Tcl_NRAddCallback(interp, leaveNestingAfter, const_cast<Tcl_Obj **>(words),
                              reinterpret_cast<ClientData>(static_cast<intptr_t>(objc)), nullptr,
                              nullptr);
            return dispatchTarget(static_cast<SefraObject *>(tcla::cmdObjClientData(cmd)), interp,
                                  objc, words);
        }
        return Tcl_NREvalObjv(interp, objc, words, 0);
    }
    if (objectFromValue(interp, words[0], &target) == TCL_OK && target != nullptr) {
        if (objc > 1) {
            // Called from here, a target that is itself a forwarder nests
            // C frames; only a chain of them grows deep, and past a few
            // levels the engine makes the call instead.
            return dispatchTarget(target, interp, objc, words);
        }
        return invokeTarget(fwd, interp, objc, words);
    }
    return Tcl_NREvalObjv(interp, objc, words, 0);
}

int callForwardTarget(SefraForwardSpec *fwd, SefraObject *obj, Tcl_Interp *interp, int objc,
                      Tcl_Obj *const words[]) {
    traceCall(fwd, interp, objc, words);
    if (!fwd->objscope) {
        return invokeTarget(fwd, interp, objc, words);
    }
    if (obj->teardown == nullptr) {
        return SefraVarErrMsg(interp, "cannot call '", Tcl_GetString(words[0]),
                              "': its object is being destroyed", nullptr);
    }
    ObjectFrame frame(interp, obj);
    return invokeTarget(fwd, interp, objc, words);
}

// Moves each word with a requested position there, shifting the words in
// between. A position past the last word (%@end after %1 took an
// argument) means the last word. A word moved in from behind is looked at
// in its turn; every move settles one request, so the loop ends.
void applyPositions(Tcl_Obj **words, int *pos, int count) {
    int j = 0;
    while (j < count) {
        int p = pos[j];
        if (p < 0 || p == j) {
            j++;
            continue;
        }
        if (p >= count) {
            p = count - 1;
            if (p == j) {
                pos[j] = -1;
                j++;
                continue;
            }
        }
        Tcl_Obj *word = words[j];
        if (p > j) {
            for (int k = j; k < p; k++) {
                words[k] = words[k + 1];
                pos[k] = pos[k + 1];
            }
        } else {
            for (int k = j; k > p; k--) {
                words[k] = words[k - 1];
                pos[k] = pos[k - 1];
            }
            j++;
        }
        words[p] = word;
        pos[p] = -1;
    }
}

// Builds the command from the definition's words and the call's
// arguments, and calls it.
int callSubstituted(CallState *call) {
    SefraForwardSpec *fwd = call->fwd;
    int slots = call->objc + fwd->argCount + 3;
    ArgVector words(slots);
    // Positions requested with %@, one per word; -1: none.
    SmallArray<int> pos(fwd->hasPositions ? slots : 0, -1);
    int count = 0;
    int result = substituteForwardArg(call, fwd->target, &words[0],
                                      fwd->hasPositions ? &pos[0] : nullptr);
    if (result == TCL_OK) {
        count = 1;
        Tcl_Obj **elements = nullptr;
        int n = 0;
        if (fwd->args != nullptr) {
            Tcl_ListObjGetElements(nullptr, fwd->args, &n, &elements);
        }
        for (int i = 0; i < n && result == TCL_OK; i++) {
            result = substituteForwardArg(call, elements[i], &words[count],
                                          fwd->hasPositions ? &pos[count] : nullptr);
            if (result == TCL_OK) {
                count++;
            }
        }
    }
    if (result == TCL_OK) {
        for (int i = call->inputIndex; i < call->objc; i++) {
            words[count++] = held(call->objv[i]);
        }
        if (fwd->hasPositions) {
            applyPositions(words.data(), pos.data(), count);
        }
        if (fwd->methodPrefix != nullptr && count > 1) {
            Tcl_Obj *prefixed = Tcl_DuplicateObj(fwd->methodPrefix);
            Tcl_AppendObjToObj(prefixed, words[1]);
            Tcl_DecrRefCount(words[1]);
            words[1] = held(prefixed);
        }
        if (call->nr) {
            // The words go to the call, with their references.
            Tcl_Obj **owned = callWords(call->interp, fwd, count);
            for (int i = 0; i < count; i++) {
                owned[i] = words[i];
            }
            call->scheduled = true;
            return callForwardTargetNR(fwd, call->obj, call->interp, count, owned);
        }
        result = callForwardTarget(fwd, call->obj, call->interp, count, words.data());
    }
    for (int i = 0; i < count; i++) {
        Tcl_DecrRefCount(words[i]);
    }
    return result;
}

// The command of a simpleCall definition into words (room for
// 1 + argCount + objc - 1), each with a reference the caller gives back;
// returns the count.
int fillSimpleWords(const SefraForwardSpec *fwd, SefraObject *obj, int objc,
                    Tcl_Obj *const objv[], Tcl_Obj **words) {
    words[0] = held(fwd->target);
    int count = 1;
    for (int i = 0; i < fwd->argCount; i++) {
        const SefraForwardWord &w = fwd->simpleWords[i];
        words[count++] = held(w.kind == SEFRA_FWD_LITERAL ? w.word
                              : w.kind == SEFRA_FWD_SELF  ? obj->cmdName
                                                          : objv[0]);
    }
    for (int i = 1; i < objc; i++) {
        words[count++] = held(objv[i]);
    }
    return count;
}

// Called as a method, the receiver is the object of the entry that
// dispatch pushed for this very command; called as a plain command, the
// object the forwarder was defined on. It is chosen once: the call may
// dispatch this forwarder on other objects.
SefraObject *forwardReceiver(Tcl_Interp *interp, SefraForwardSpec *fwd) {
    SefraRuntimeState *rst = runtimeState(interp);
    SefraObject *self = callStackMethodSelf(rst, fwd->methodCmd);
    if (self == nullptr) {
        return fwd->owner;
    }
    // Code run by the forwarder (a %-script, the target) sees the
    // caller's frame as the method's own.
    callStackRecordFrame(interp, rst);
    return self;
}

}  // namespace

int forwardMethodProc(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraForwardSpec *fwd = static_cast<SefraForwardSpec *>(cd);
    if (fwd == nullptr || fwd->owner == nullptr) {
        return SefraObjErrType(interp, objv[0], "Object");
    }
    SefraObject *obj = forwardReceiver(interp, fwd);
    SpecHold specHold(fwd);
    if (fwd->directCall) {
        return callForwardTarget(fwd, obj, interp, objc, objv);
    }
    if (fwd->simpleCall) {
        ArgVector words(objc + fwd->argCount);
        int count = fillSimpleWords(fwd, obj, objc, objv, words.data());
        int result = callForwardTarget(fwd, obj, interp, count, words.data());
        for (int i = 0; i < count; i++) {
            Tcl_DecrRefCount(words[i]);
        }
        return result;
    }
    CallState call{interp, objc, objv, fwd, obj, 1};
    return callSubstituted(&call);
}

// Calls a forwarder on the non-recursive engine: the call words as they
// are (directCall), the target with the definition's words read once
// (simpleCall) and the call's arguments, or the words substituted by
// callSubstituted; the definition is held until the call
// is over.
int forwardMethodNR(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    SefraForwardSpec *fwd = static_cast<SefraForwardSpec *>(cd);
    if (fwd == nullptr || fwd->owner == nullptr) {
        return SefraObjErrType(interp, objv[0], "Object");
    }
    SefraObject *obj = forwardReceiver(interp, fwd);
    fwd->refCount++;
    if (fwd->directCall) {
        Tcl_NRAddCallback(interp, forwardDone, nullptr, nullptr, fwd, nullptr);
        return callForwardTargetNR(fwd, obj, interp, objc, objv);
    }
    if (fwd->simpleCall) {
        // The words go to the call, with their references.
        int count = objc + fwd->argCount;
        Tcl_Obj **words = callWords(interp, fwd, count);
        fillSimpleWords(fwd, obj, objc, objv, words);
        return callForwardTargetNR(fwd, obj, interp, count, words);
    }
    // callSubstituted schedules forwardDone once it has the words, and
    // releases the definition itself if it fails before.
    CallState call{interp, objc, objv, fwd, obj, 1, true};
    int result = callSubstituted(&call);
    if (!call.scheduled) {
        releaseSpec(fwd);
    }
    return result;
}

void freeForwardSpec(ClientData cd) { releaseSpec(static_cast<SefraForwardSpec *>(cd)); }

namespace {

int defineForwarder(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                    bool perClass) {
    const char *usage = perClass ? kInstforwardUsage : kForwardUsage;
    if (objc < 2) {
        return SefraObjErrArgCnt(interp, obj->cmdName, usage);
    }
    SefraForwardSpec *fwd = nullptr;
    if (parseForwardSpec(interp, objc, objv, obj->cmdName, usage, &fwd) != TCL_OK) {
        return TCL_ERROR;
    }
    fwd->owner = obj;
    obj->refCount++;
    const char *name = Tcl_GetString(objv[1]);
    for (const char *p = name; *p != '\0'; p++) {
        if (p[0] == ':' && p[1] == ':') {
            name = p + 2;
        }
    }
    Tcl_Command cmd =
        perClass
            ? addClassMethod(interp, asClass(obj), name, forwardMethodProc, fwd, freeForwardSpec)
            : addObjectMethod(interp, obj, name, forwardMethodProc, fwd, freeForwardSpec);
    if (cmd == nullptr) {
        releaseSpec(fwd);
        return TCL_ERROR;
    }
    fwd->methodCmd = cmd;
    Tcl_ResetResult(interp);
    return TCL_OK;
}

}  // namespace

int forwardMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return defineForwarder(obj, interp, objc, objv, false);
}

int instforwardMethod(SefraObject *obj, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return defineForwarder(obj, interp, objc, objv, true);
}

// Lists the forwarders of a namespace's command table, or one
// forwarder's definition (see forward.h).
int listForwards(Tcl_Interp *interp, Tcl_HashTable *table, const char *pattern, bool definition) {
    if (table == nullptr) {
        return TCL_OK;
    }
    if (definition) {
        Tcl_HashEntry *entry = pattern != nullptr ? Tcl_FindHashEntry(table, pattern) : nullptr;
        if (entry == nullptr) {
            return TCL_OK;
        }
        Tcl_Command cmd = static_cast<Tcl_Command>(Tcl_GetHashValue(entry));
        if (tcla::cmdObjProc(cmd) != forwardMethodProc) {
            return TCL_OK;
        }
        SefraForwardSpec *fwd = static_cast<SefraForwardSpec *>(tcla::cmdObjClientData(cmd));
        Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
        if (fwd->methodPrefix != nullptr) {
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj("-methodprefix", -1));
            Tcl_ListObjAppendElement(nullptr, list, fwd->methodPrefix);
        }
        if (fwd->defaults != nullptr) {
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj("-default", -1));
            Tcl_ListObjAppendElement(nullptr, list, fwd->defaults);
        }
        if (fwd->objscope) {
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj("-objscope", -1));
        }
        Tcl_ListObjAppendElement(nullptr, list, fwd->target);
        if (fwd->args != nullptr) {
            Tcl_ListObjAppendList(nullptr, list, fwd->args);
        }
        Tcl_SetObjResult(interp, list);
        return TCL_OK;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(table, &search); entry != nullptr;
         entry = Tcl_NextHashEntry(&search)) {
        Tcl_Command cmd = static_cast<Tcl_Command>(Tcl_GetHashValue(entry));
        if (tcla::cmdObjProc(cmd) != forwardMethodProc) {
            continue;
        }
        const char *name = static_cast<const char *>(Tcl_GetHashKey(table, entry));
        if (pattern == nullptr || Tcl_StringMatch(name, pattern)) {
            Tcl_AppendElement(interp, name);
        }
    }
    return TCL_OK;
}
