// The error functions: fixed message shapes, TCL_ERROR, and which of them
// leave the result alone.

#include <cstring>

#include "fixture.h"

using ErrorsTest = SefraTest;

// Covers the four combinations of a missing command and a missing usage text. With both missing
// the braces stay empty; a command without usage keeps the separating space, so "::o" gives "{::o
// }".
TEST_F(ErrorsTest, ArgCountShapes) {
    Tcl_Obj *name = Tcl_NewStringObj("::o", -1);
    // A new Tcl object starts with a reference count of zero, so the test holds its own reference
    // through all the calls in the loop and releases it afterwards.
    Tcl_IncrRefCount(name);
    struct {
        Tcl_Obj *cmd;
        const char *usage;
        const char *expected;
    } cases[] = {
        {name, "set var ?value?", "wrong # args: should be {::o set var ?value?}"},
        {nullptr, nullptr, "wrong # args: should be {}"},
        {nullptr, "set var", "wrong # args: should be {set var}"},
        {name, nullptr, "wrong # args: should be {::o }"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SefraObjErrArgCnt(interp, c.cmd, c.usage), TCL_ERROR);
        EXPECT_EQ(result(), c.expected);
    }
    Tcl_DecrRefCount(name);
}

TEST_F(ErrorsTest, BadValueAndTypeShapes) {
    EXPECT_EQ(SefraErrBadVal(interp, "class", "a class", "foo"), TCL_ERROR);
    EXPECT_EQ(result(), "class: expected a class but got 'foo'");
    // The older variant writes a notice to stderr, so capturing has to start before the call;
    // GetCapturedStderr below ends it and returns the text.
    testing::internal::CaptureStderr();
    EXPECT_EQ(SefraErrBadVal_(interp, "a class", "foo"), TCL_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Deprecated call, recompile your program with sefra 1.5 or newer\n");
    // This variant takes no context argument, so nothing stands before the colon, where the call
    // above had "class".
    EXPECT_EQ(result(), ": expected a class but got 'foo'");
    Tcl_Obj *method = Tcl_NewStringObj("recreate", -1);
    Tcl_IncrRefCount(method);
    EXPECT_EQ(SefraObjErrType(interp, method, "Class"), TCL_ERROR);
    EXPECT_EQ(result(), "'recreate' method should be called on 'Class'");
    Tcl_DecrRefCount(method);
}

TEST_F(ErrorsTest, VarErrMsgConcatenatesAndResets) {
    // The old text is there to be noticed: a function that appended to the result, or left it
    // alone, would still show "old" below.
    Tcl_SetResult(interp, const_cast<char *>("old"), TCL_STATIC);
    EXPECT_EQ(SefraVarErrMsg(interp, "::o", ": unable to dispatch method '", "foo", "'", nullptr),
              TCL_ERROR);
    EXPECT_EQ(result(), "::o: unable to dispatch method 'foo'");
    Tcl_SetResult(interp, const_cast<char *>("old"), TCL_STATIC);
    // The null pointer ends the list of pieces. As the first piece it makes the message empty, and
    // the old result is still cleared.
    EXPECT_EQ(SefraVarErrMsg(interp, nullptr), TCL_ERROR);
    EXPECT_EQ(result(), "");
}

TEST_F(ErrorsTest, ErrMsgReplacesResult) {
    // A constant string is accepted as it is, with each kind of free
    // procedure that leaves it to the caller.
    const char *message = "plain message";
    EXPECT_EQ(SefraErrMsg(interp, message, TCL_VOLATILE), TCL_ERROR);
    EXPECT_EQ(result(), "plain message");
    EXPECT_EQ(SefraErrMsg(interp, "static message", TCL_STATIC), TCL_ERROR);
    EXPECT_EQ(result(), "static message");
    // A string handed over with TCL_DYNAMIC is Tcl's to free.
    char *owned = Tcl_Alloc(6);
    // Six bytes hold the five letters of "owned" and the terminating null. The buffer comes from
    // Tcl_Alloc because TCL_DYNAMIC has Tcl release it with the matching free, so the test must
    // not free it.
    std::memcpy(owned, "owned", 6);
    EXPECT_EQ(SefraErrMsg(interp, owned, TCL_DYNAMIC), TCL_ERROR);
    EXPECT_EQ(result(), "owned");
    Tcl_ResetResult(interp);
}

// The two calls imitate an error passing outwards through two methods, the inner one first. Each
// adds one line to the error trace: "::o ::C->foo" with a class, "::o->bar" when the class is
// null.
TEST_F(ErrorsTest, ErrInProcAddsTraceLineOnly) {
    Tcl_Obj *obj = Tcl_NewStringObj("::o", -1);
    Tcl_Obj *cl = Tcl_NewStringObj("::C", -1);
    Tcl_IncrRefCount(obj);
    Tcl_IncrRefCount(cl);
    // The order matters. The reset discards the error state of earlier code, and the message must
    // be in the result before the first trace line is added, because Tcl starts a new trace with
    // the current result.
    Tcl_ResetResult(interp);
    Tcl_SetResult(interp, const_cast<char *>("the message"), TCL_STATIC);
    Tcl_Obj *opts = nullptr;
    EXPECT_EQ(SefraErrInProc(interp, obj, cl, "foo"), TCL_ERROR);
    EXPECT_EQ(SefraErrInProc(interp, obj, nullptr, "bar"), TCL_ERROR);
    EXPECT_EQ(result(), "the message");
    opts = Tcl_GetReturnOptions(interp, TCL_ERROR);
    Tcl_IncrRefCount(opts);
    Tcl_Obj *key = Tcl_NewStringObj("-errorinfo", -1);
    Tcl_IncrRefCount(key);
    Tcl_Obj *info = nullptr;
    // The dictionary lends the value to info without adding a reference, so opts may be released
    // only after the trace text has been compared.
    ASSERT_EQ(Tcl_DictObjGet(interp, opts, key, &info), TCL_OK);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(Tcl_GetString(info)), "the message\n    ::o ::C->foo\n    ::o->bar");
    Tcl_DecrRefCount(key);
    Tcl_DecrRefCount(opts);
    Tcl_DecrRefCount(obj);
    Tcl_DecrRefCount(cl);
}
