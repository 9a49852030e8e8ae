// fixture.h -- an interpreter with the package loaded, per test.

#ifndef SEFRA_CAPI_FIXTURE_H
#define SEFRA_CAPI_FIXTURE_H

#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include "sefra.h"

// Gives each test an interpreter of its own, so objects, classes and variables made by one test
// cannot reach the next. Derived fixtures that override SetUp have to call this one first, because
// interp is null until then.
class SefraTest : public testing::Test {
  protected:
    void SetUp() override {
        static bool initialised = false;
        // Tcl_FindExecutable is needed once per process, before the first interpreter is created.
        if (!initialised) {
            Tcl_FindExecutable(nullptr);
            initialised = true;
        }
        interp = Tcl_CreateInterp();
        ASSERT_EQ(Tcl_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
        // SEFRA_BUILD_DIR must be a string literal, as it is joined to its neighbours at compile
        // time. The braces keep a path with spaces one word.
        std::string script = "lappend ::auto_path {" SEFRA_BUILD_DIR "}; package require Sefra";
        ASSERT_EQ(Tcl_Eval(interp, script.c_str()), TCL_OK) << Tcl_GetStringResult(interp);
    }
    void TearDown() override { Tcl_DeleteInterp(interp); }

    // Evaluates script; returns its result, failing the test on error.
    std::string eval(const std::string &script) {
        int code = Tcl_Eval(interp, script.c_str());
        // The failure is recorded but does not end the test, so on an error the caller gets the
        // error message as the returned string.
        EXPECT_EQ(code, TCL_OK) << script << ": " << Tcl_GetStringResult(interp);
        return Tcl_GetStringResult(interp);
    }
    std::string result() const { return Tcl_GetStringResult(interp); }

    Tcl_Interp *interp = nullptr;
};

#endif  // SEFRA_CAPI_FIXTURE_H
