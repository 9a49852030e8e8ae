// nonpos.cpp --
//
// A method with named arguments is a Tcl procedure with the single formal
// "args" whose body first calls ::sefra::interpretNonpositionalArgs. The
// declaration, parsed once at definition time, lives beside the method in
// its owner's nonposArgsTable; the interpreter finds it again through the
// call-stack entry of the running method and binds the method's local
// variables. Type checks are methods of ::sefra::nonposArgs, so scripts
// add types as instprocs of ::sefra::NonposArgs.

#include "nonpos.h"

#include <cctype>
#include <cstring>

#include "callstack.h"
#include "memory.h"

namespace {

// A type list from the text after the colon: comma-separated, blanks
// around each type dropped.
Tcl_Obj *parseTypes(const char *text) {
    // Each round takes the text up to the next comma and trims it from both ends. From "required,
    // boolean" the first round gives "required", and the second starts at the blank after the
    // comma and gives "boolean". Blanks inside a type stay, which lets "checkobj ::c" remain one
    // element of two words.
    Tcl_Obj *types = Tcl_NewListObj(0, nullptr);
    for (;;) {
        const char *end = std::strchr(text, ',');
        const char *stop = end != nullptr ? end : text + std::strlen(text);
        const char *first = text;
        while (first < stop && std::isspace(static_cast<unsigned char>(*first))) {
            first++;
        }
        const char *last = stop;
        while (last > first && std::isspace(static_cast<unsigned char>(last[-1]))) {
            last--;
        }
        Tcl_ListObjAppendElement(nullptr, types,
                                 Tcl_NewStringObj(first, static_cast<int>(last - first)));
        if (end == nullptr) {
            return types;
        }
        text = end + 1;
    }
}

// One stored entry: {name types ?default?}.
struct ArgEntry {
    // These pointers reach into the list that splitEntry took apart, so an ArgEntry must not
    // outlive that list.
    Tcl_Obj *name = nullptr;   // borrowed from the held declaration
    Tcl_Obj *types = nullptr;  // borrowed
    Tcl_Obj *value = nullptr;  // borrowed: the default, or NULL
    bool isSwitch = false;     // the type list is exactly "switch"
};

// Returns false for anything that is not a list of at least two words; the callers then pass over
// the entry. The switch test compares the whole type list as a string, so "switch,required" does
// not make a switch and such an argument takes a value from the call.
bool splitEntry(Tcl_Obj *entry, ArgEntry *out) {
    int count;
    Tcl_Obj **words;
    if (Tcl_ListObjGetElements(nullptr, entry, &count, &words) != TCL_OK || count < 2) {
        return false;
    }
    out->name = words[0];
    out->types = words[1];
    out->value = count > 2 ? words[2] : nullptr;
    out->isSwitch = std::strcmp(Tcl_GetString(words[1]), "switch") == 0;
    return true;
}

// The formal's variable name: the first word of a {name default} pair.
Tcl_Obj *formalName(Tcl_Obj *formal, Tcl_Obj **defaultValue) {
    // The formal "a" gives the name "a" and no default, while "b 5" gives "b" with default 5. An
    // empty or malformed list is returned whole as the name, and more than two words yield the
    // first without a default.
    int count;
    Tcl_Obj **words;
    *defaultValue = nullptr;
    if (Tcl_ListObjGetElements(nullptr, formal, &count, &words) != TCL_OK || count == 0) {
        return formal;
    }
    if (count == 2) {
        *defaultValue = words[1];
    }
    return words[0];
}

// Writes in the current variable frame. This is the method's own, because the binding runs in a
// command called from the method's body and such a command gets no variable frame. A failure, from
// a write trace for example, leaves its message in the result.
inline bool setLocal(Tcl_Interp *interp, Tcl_Obj *name, Tcl_Obj *value) {
    return Tcl_ObjSetVar2(interp, name, nullptr, value, TCL_LEAVE_ERR_MSG) != nullptr;
}

// "...: valid arguments <declaration> <formals>" of the argument errors.
int argumentError(Tcl_Interp *interp, const char *head, const char *word, const char *method,
                  Tcl_Obj *nonposArgs, Tcl_Obj *ordinaryArgs) {
    // The two forms differ in where head stops: with a word, head ends just before that word, and
    // without one it ends just before the method's name. For a method m with "-x" defaulting to 5
    // and the formal a, the second form reads "wrong # args for method 'm': valid arguments {-x 5}
    // a".
    ObjHold rendered(renderNonposArgs(interp, nonposArgs));
    if (word != nullptr) {
        return SefraVarErrMsg(interp, head, word, "' for method '", method, "': valid arguments ",
                              Tcl_GetString(rendered.get()), " ", Tcl_GetString(ordinaryArgs),
                              nullptr);
    }
    return SefraVarErrMsg(interp, head, method, "': valid arguments ",
                          Tcl_GetString(rendered.get()), " ", Tcl_GetString(ordinaryArgs), nullptr);
}

// Calls the checker of every declared type, in order, on the argument's
// name and, when the variable holds one, its value.
int runTypeChecks(Tcl_Interp *interp, Tcl_Obj *const entries[], int count) {
    // Runs after all variables are bound, so defaults are checked like passed values. The first
    // checker that fails ends the run, and its result code and message go back to the caller.
    SefraRuntimeState *rst = runtimeState(interp);
    for (int i = 0; i < count; i++) {
        ArgEntry arg;
        int typeCount;
        Tcl_Obj **types;
        if (!splitEntry(entries[i], &arg) ||
            Tcl_ListObjGetElements(nullptr, arg.types, &typeCount, &types) != TCL_OK) {
            continue;
        }
        // Set anew for each argument, so a checker object chosen for one argument does not carry
        // over to the next.
        Tcl_Obj *checkObj = globalName(rst, kGnNonposArgsObject);
        for (int t = 0; t < typeCount; t++) {
            int words;
            Tcl_Obj **parts;
            // A type of the form "checkobj obj" is no check itself but redirects the types after
            // it. With "-x:checkobj ::c,mytype" the first element sets checkObj to ::c, and the
            // second leads to the call "::c mytype x value".
            if (Tcl_ListObjGetElements(nullptr, types[t], &words, &parts) == TCL_OK && words == 2 &&
                std::strcmp(Tcl_GetString(parts[0]), "checkobj") == 0) {
                checkObj = parts[1];
                continue;
            }
            // Read again for each type, so a later checker sees what an earlier one may have
            // stored. An argument that was not passed and has no default is unset here; the call
            // then has three words instead of four, which is how "required" notices the gap.
            Tcl_Obj *value = Tcl_ObjGetVar2(interp, arg.name, nullptr, 0);
            Tcl_Obj *call[4] = {checkObj, types[t], arg.name, value};
            int callCount = value != nullptr ? 4 : 3;
            // The checker may be a script that changes the variable or the definition, so each
            // word of the call gets a reference of its own until the call returns.
            for (int k = 0; k < callCount; k++) {
                Tcl_IncrRefCount(call[k]);
            }
            int result = Tcl_EvalObjv(interp, callCount, call, 0);
            for (int k = 0; k < callCount; k++) {
                Tcl_DecrRefCount(call[k]);
            }
            if (result != TCL_OK) {
                return result;
            }
        }
    }
    return TCL_OK;
}

// Binds the arguments of one call; the lists are held by the caller.
int bindArguments(Tcl_Interp *interp, const char *method, Tcl_Obj *nonposArgs,
                  Tcl_Obj *ordinaryArgs, Tcl_Obj *actual) {
    // Works in a fixed order: defaults of the named arguments, the words of the call, defaults of
    // the remaining formals, the variable "args", and last the type checks. The later steps rely
    // on the earlier ones, as a switch in the call flips the default set before it.
    int entryCount, formalCount, wordCount;
    Tcl_Obj **entries, **formals, **words;
    if (Tcl_ListObjGetElements(nullptr, nonposArgs, &entryCount, &entries) != TCL_OK ||
        Tcl_ListObjGetElements(nullptr, ordinaryArgs, &formalCount, &formals) != TCL_OK ||
        Tcl_ListObjGetElements(nullptr, actual, &wordCount, &words) != TCL_OK) {
        return SefraVarErrMsg(interp, "Cannot split non positional args list: ", method, nullptr);
    }

    bool argsIsNamed = false;  // a declared or positional argument is "args"
    for (int i = 0; i < entryCount; i++) {
        ArgEntry arg;
        if (!splitEntry(entries[i], &arg)) {
            continue;
        }
        argsIsNamed |= std::strcmp(Tcl_GetString(arg.name), "args") == 0;
        // A named argument with neither a default nor the switch type gets no variable at this
        // point. It stays unset unless the call passes it.
        if (arg.value != nullptr) {
            if (!setLocal(interp, arg.name, arg.value)) {
                return TCL_ERROR;
            }
        } else if (arg.isSwitch && !setLocal(interp, arg.name, Tcl_NewBooleanObj(0))) {
            return TCL_ERROR;
        }
    }
    for (int i = 0; i < formalCount; i++) {
        Tcl_Obj *unused;
        argsIsNamed |= std::strcmp(Tcl_GetString(formalName(formals[i], &unused)), "args") == 0;
    }
    // Compares the formal as written, so "args" with a default of its own is an ordinary formal
    // and collects no rest. It still counts in argsIsNamed, which keeps its variable from being
    // unset at the end.
    bool lastIsArgs =
        formalCount > 0 && std::strcmp(Tcl_GetString(formals[formalCount - 1]), "args") == 0;

    // With "-x" declared and the formals a and args, the call "-x 1 -5 2 3" binds x to 1. The word
    // -5 matches no declared name, so it ends the named part and becomes a, and args receives the
    // list {2 3}.
    int position = 0;
    bool namedEnded = false;
    bool argsFilled = false;
    for (int i = 0; i < wordCount; i++) {
        const char *word = Tcl_GetString(words[i]);
        if (!namedEnded) {
            // The marker is consumed and not bound. A second "--" comes after the named part and
            // is therefore a positional value.
            if (std::strcmp(word, "--") == 0) {
                namedEnded = true;
                continue;
            }
            if (word[0] == '-') {
                ArgEntry arg;
                bool found = false;
                // The search stops at the first match, so arg still holds that entry after the
                // loop, and of two entries with the same name the earlier one counts.
                for (int e = 0; e < entryCount && !found; e++) {
                    found = splitEntry(entries[e], &arg) &&
                            std::strcmp(Tcl_GetString(arg.name), word + 1) == 0;
                }
                if (found) {
                    if (arg.isSwitch) {
                        // A switch inverts its present value instead of being set to 1. With a
                        // default of 1 a single use gives 0, and a second use in the same call
                        // brings it back to 1. The value must therefore be readable as a boolean.
                        Tcl_Obj *current = Tcl_ObjGetVar2(interp, arg.name, nullptr, 0);
                        int on;
                        if (current == nullptr ||
                            Tcl_GetBooleanFromObj(nullptr, current, &on) != TCL_OK) {
                            return SefraVarErrMsg(interp, "Non positional arg '", word,
                                                  "': no boolean value", nullptr);
                        }
                        if (!setLocal(interp, arg.name, Tcl_NewBooleanObj(!on))) {
                            return TCL_ERROR;
                        }
                    } else {
                        if (i + 1 >= wordCount) {
                            return SefraVarErrMsg(interp, "Non positional arg '", word,
                                                  "': value missing", nullptr);
                        }
                        // The next word is taken as the value whatever it looks like, even if it
                        // begins with a dash or is "--". The increment keeps the loop from seeing
                        // it again.
                        if (!setLocal(interp, arg.name, words[++i])) {
                            return TCL_ERROR;
                        }
                    }
                    continue;
                }
            }
            // Reached by the first word that is no declared option, including an unknown one with
            // a dash. From here on words are positional, so a declared name that comes later is no
            // longer recognized.
            namedEnded = true;
        }
        // A trailing "args" leaves the loop once it is filled, so this is met when the formals
        // have no such catch-all and the call has words to spare.
        if (position >= formalCount) {
            return argumentError(interp, "unknown argument '", word, method, nonposArgs,
                                 ordinaryArgs);
        }
        if (position == formalCount - 1 && lastIsArgs) {
            // Takes this word and all after it: at i = 3 of 5 words the list has 2 elements.
            if (!setLocal(interp, formals[position], Tcl_NewListObj(wordCount - i, words + i))) {
                return TCL_ERROR;
            }
            argsFilled = true;
            position++;
            break;
        }
        Tcl_Obj *unused;
        if (!setLocal(interp, formalName(formals[position], &unused), words[i])) {
            return TCL_ERROR;
        }
        position++;
    }

    // Formals the call did not reach must have a default. The trailing "args" is left out, because
    // it may be empty.
    for (; position < formalCount; position++) {
        if (position == formalCount - 1 && lastIsArgs) {
            break;
        }
        Tcl_Obj *defaultValue;
        Tcl_Obj *name = formalName(formals[position], &defaultValue);
        if (defaultValue == nullptr) {
            return argumentError(interp, "wrong # args for method '", nullptr, method, nonposArgs,
                                 ordinaryArgs);
        }
        if (!setLocal(interp, name, defaultValue)) {
            return TCL_ERROR;
        }
    }
    if (lastIsArgs) {
        // The procedure's own formal is "args", so the variable still holds the complete raw list
        // of words. It must be overwritten with an empty value when no words remained for it.
        if (!argsFilled && !setLocal(interp, formals[formalCount - 1], Tcl_NewObj())) {
            return TCL_ERROR;
        }
    } else if (!argsIsNamed) {
        // The raw argument list is no variable of the method's.
        Tcl_UnsetVar2(interp, "args", nullptr, 0);
    }
    // Checked last, so that a checker finds the variables in their final state.
    return runTypeChecks(interp, entries, entryCount);
}

// The type's name is objv[0] and the argument's name objv[1]. Two words thus mean that
// runTypeChecks found no value to pass. A value that is present is accepted whatever it holds, the
// empty string included.
int requiredCheck(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc == 2) {
        return SefraVarErrMsg(interp, "required arg: '", Tcl_GetString(objv[1]), "' missing",
                              nullptr);
    }
    if (objc != 3) {
        return SefraObjErrArgCnt(interp, nullptr,
                                 "::sefra::nonposArgs required <args> ?currentValue?");
    }
    return TCL_OK;
}

// "switch" and "boolean".
int booleanCheck(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2 && objc != 3) {
        return SefraObjErrArgCnt(interp, nullptr, "::sefra::nonposArgs boolean name ?value?");
    }
    int value;
    // An argument without a value passes, so a boolean that has to be given needs "required" as
    // well.
    if (objc == 3 && Tcl_GetBooleanFromObj(nullptr, objv[2], &value) != TCL_OK) {
        return SefraVarErrMsg(interp, "non-positional argument: '", Tcl_GetString(objv[1]),
                              "' with value '", Tcl_GetString(objv[2]), "' is not of type boolean",
                              nullptr);
    }
    return TCL_OK;
}

}  // namespace

// Gives up the two references that parseNonposArgs took, then the record. Anyone still using the
// lists must hold references of their own, as interpretNonposArgsCmd does.
void freeNonposArgs(SefraNonposArgs *def) {
    Tcl_DecrRefCount(def->nonposArgs);
    Tcl_DecrRefCount(def->ordinaryArgs);
    sefraFree(def);
}

// Turns each declared word into an entry {name types ?default?}. On success the caller owns the
// record in out, until it passes it to storeNonposArgs or frees it. On an error out stays NULL and
// the result holds the message.
int parseNonposArgs(Tcl_Interp *interp, Tcl_Obj *decl, Tcl_Obj *ordinary, SefraNonposArgs **out) {
    *out = nullptr;
    int count;
    Tcl_Obj **elements;
    if (Tcl_ListObjGetElements(nullptr, decl, &count, &elements) != TCL_OK) {
        return SefraVarErrMsg(
            interp, "cannot break down non-positional args: ", Tcl_GetString(decl), nullptr);
    }
    // An empty declaration is no error: TCL_OK with out still NULL tells the caller that there are
    // no named arguments.
    if (count == 0) {
        return TCL_OK;
    }
    // Held from the start, so that the error returns inside the loop release the entries collected
    // so far.
    ObjHold list(Tcl_NewListObj(0, nullptr));
    for (int i = 0; i < count; i++) {
        int words;
        Tcl_Obj **parts;
        if (Tcl_ListObjGetElements(nullptr, elements[i], &words, &parts) != TCL_OK || words < 1 ||
            words > 2) {
            return SefraVarErrMsg(interp, "wrong # of elements in non-positional args ",
                                  "(should be 1 or 2 list elements): ", Tcl_GetString(decl),
                                  nullptr);
        }
        const char *word = Tcl_GetString(parts[0]);
        if (word[0] != '-') {
            return SefraVarErrMsg(interp, "non-positional args does not start with '-': ", word,
                                  " in: ", Tcl_GetString(decl), nullptr);
        }
        // The first colon separates name and types. In "-x:required" it lies at offset 2, so the
        // name has 2 - 1 = 1 character, "x". With a default of 5 the stored entry becomes {x
        // required 5}.
        const char *colon = std::strchr(word, ':');
        Tcl_Obj *entry[3];
        if (colon != nullptr) {
            entry[0] = Tcl_NewStringObj(word + 1, static_cast<int>(colon - word - 1));
            entry[1] = parseTypes(colon + 1);
        } else {
            entry[0] = Tcl_NewStringObj(word + 1, -1);
            // The empty type list keeps the entry at two words or more, the least that splitEntry
            // accepts.
            entry[1] = Tcl_NewObj();
        }
        entry[2] = words == 2 ? parts[1] : nullptr;
        Tcl_ListObjAppendElement(nullptr, list.get(), Tcl_NewListObj(words == 2 ? 3 : 2, entry));
    }
    SefraNonposArgs *def = sefraNew<SefraNonposArgs>();
    // The record needs its own reference, since the local hold ends with this function.
    def->nonposArgs = list.get();
    Tcl_IncrRefCount(def->nonposArgs);
    def->ordinaryArgs = ordinary;
    Tcl_IncrRefCount(def->ordinaryArgs);
    *out = def;
    return TCL_OK;
}

// The table takes over def, and is itself created at the first definition. Storing under a name
// that exists frees the earlier definition, so pointers from lookupNonposArgs to it become
// invalid.
void storeNonposArgs(Tcl_HashTable **table, const char *name, SefraNonposArgs *def) {
    if (*table == nullptr) {
        *table = sefraNew<Tcl_HashTable>();
        Tcl_InitHashTable(*table, TCL_STRING_KEYS);
    }
    int isNew;
    Tcl_HashEntry *h = Tcl_CreateHashEntry(*table, name, &isNew);
    if (!isNew) {
        freeNonposArgs(static_cast<SefraNonposArgs *>(Tcl_GetHashValue(h)));
    }
    Tcl_SetHashValue(h, def);
}

// The result is borrowed from the table and lasts until the name is redefined or removed. A table
// that was not created yet counts as empty.
SefraNonposArgs *lookupNonposArgs(Tcl_HashTable *table, const char *name) {
    if (table == nullptr) {
        return nullptr;
    }
    Tcl_HashEntry *h = Tcl_FindHashEntry(table, name);
    return h != nullptr ? static_cast<SefraNonposArgs *>(Tcl_GetHashValue(h)) : nullptr;
}

void removeNonposArgs(Tcl_HashTable *table, const char *name) {
    if (table == nullptr) {
        return;
    }
    Tcl_HashEntry *h = Tcl_FindHashEntry(table, name);
    if (h != nullptr) {
        // The value goes first, because deleting the entry frees no more than the entry itself.
        freeNonposArgs(static_cast<SefraNonposArgs *>(Tcl_GetHashValue(h)));
        Tcl_DeleteHashEntry(h);
    }
}

void freeNonposArgsTable(Tcl_HashTable *table) {
    if (table == nullptr) {
        return;
    }
    Tcl_HashSearch search;
    // Only the values are freed during the walk; the entries must stay intact for
    // Tcl_NextHashEntry and go with the table. The owner's pointer to the table dangles
    // afterwards.
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h != nullptr;
         h = Tcl_NextHashEntry(&search)) {
        freeNonposArgs(static_cast<SefraNonposArgs *>(Tcl_GetHashValue(h)));
    }
    Tcl_DeleteHashTable(table);
    sefraFree(table);
}

// Reverses parseNonposArgs for display: {x {required boolean} 5} becomes {-x:required,boolean 5}.
// The new list is returned without a reference, so the caller must take one or hand it on. Entries
// that cannot be split are left out.
Tcl_Obj *renderNonposArgs(Tcl_Interp *, Tcl_Obj *nonposArgs) {
    Tcl_Obj *rendered = Tcl_NewListObj(0, nullptr);
    int count;
    Tcl_Obj **entries;
    if (Tcl_ListObjGetElements(nullptr, nonposArgs, &count, &entries) != TCL_OK) {
        return rendered;
    }
    for (int i = 0; i < count; i++) {
        int words;
        Tcl_Obj **parts;
        if (Tcl_ListObjGetElements(nullptr, entries[i], &words, &parts) != TCL_OK || words == 0) {
            continue;
        }
        Tcl_Obj *item[2];
        // A fresh object, because the appends below change it in place and must not touch the
        // stored name.
        item[0] = Tcl_NewStringObj("-", 1);
        Tcl_AppendObjToObj(item[0], parts[0]);
        int typeCount;
        Tcl_Obj **types;
        if (words > 1 && Tcl_ListObjGetElements(nullptr, parts[1], &typeCount, &types) == TCL_OK &&
            typeCount > 0) {
            Tcl_AppendToObj(item[0], ":", 1);
            for (int t = 0; t < typeCount; t++) {
                if (t > 0) {
                    Tcl_AppendToObj(item[0], ",", 1);
                }
                Tcl_AppendObjToObj(item[0], types[t]);
            }
        }
        item[1] = words > 2 ? parts[2] : nullptr;
        Tcl_ListObjAppendElement(nullptr, rendered, Tcl_NewListObj(words > 2 ? 2 : 1, item));
    }
    return rendered;
}

int interpretNonposArgsCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2) {
        return SefraObjErrArgCnt(interp, nullptr, "::sefra::interpretNonpositionalArgs <args>");
    }
    // Finds the definition through the running method: its call-stack entry gives the table, and
    // the name of its command gives the key.
    SefraRuntimeState *rst = runtimeState(interp);
    SefraCallStackEntry *e = callStackVarFrameEntry(interp, rst);
    // The bottom entry of the call stack stands for no running method, so there are no variables
    // to bind.
    if (e == rst->callStack || e->self == nullptr) {
        return SefraVarErrMsg(interp, "Non positional args: can't find self/self class", nullptr);
    }
    const char *method = e->cmdPtr != nullptr ? Tcl_GetCommandName(interp, e->cmdPtr) : "";
    // An entry with a class refers to a method defined there, and one without to a method of the
    // object itself.
    Tcl_HashTable *table = e->cl != nullptr ? e->cl->nonposArgsTable : e->self->nonposArgsTable;
    SefraNonposArgs *def = lookupNonposArgs(table, method);
    if (def == nullptr) {
        return SefraVarErrMsg(interp, "Non positional args: can't find hash entry for: ", method,
                              nullptr);
    }
    // A type check may redefine or delete the method, and with it the
    // definition and the command's name.
    ObjHold methodName(Tcl_NewStringObj(method, -1));
    ObjHold nonposArgs(def->nonposArgs);
    ObjHold ordinaryArgs(def->ordinaryArgs);
    // Binding overwrites or unsets "args", the variable the words usually come from, so the list
    // is kept alive independently of it.
    ObjHold actual(objv[1]);
    int result = bindArguments(interp, Tcl_GetString(methodName.get()), nonposArgs.get(),
                               ordinaryArgs.get(), actual.get());
    if (result == TCL_OK) {
        // Checkers and variable traces may have left something in the result, and the method's
        // body should start without it.
        Tcl_ResetResult(interp);
    }
    return result;
}

// The class must have its namespace by now, since the commands are created inside it under the
// names of the types.
void defineNonposCheckers(Tcl_Interp *interp, SefraClass *checkers) {
    struct Checker {
        const char *type;
        Tcl_ObjCmdProc *proc;
    };
    // A switch holds a boolean once it is bound, so both types share one checker.
    static const Checker table[] = {
        {"required", requiredCheck}, {"switch", booleanCheck}, {"boolean", booleanCheck}};
    for (const Checker &c : table) {
        Tcl_DString name;
        Tcl_DStringInit(&name);
        Tcl_DStringAppend(&name, checkers->nsPtr->fullName, -1);
        Tcl_DStringAppend(&name, "::", 2);
        Tcl_DStringAppend(&name, c.type, -1);
        // Without client data: dispatch hands them the object and runs them
        // in the caller's call-stack context.
        Tcl_CreateObjCommand(interp, Tcl_DStringValue(&name), c.proc, nullptr, nullptr);
        Tcl_DStringFree(&name);
    }
}
