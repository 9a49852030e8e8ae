// Native methods registered through the C interface: what their command
// procedure receives, and when their delete procedure runs.

#include "fixture.h"

namespace {

// Holds what the callbacks below observed. They are plain function pointers with no access to the
// fixture, so the record is a global that SetUp clears.
struct Seen {
    ClientData cd = nullptr;
    int calls = 0;
    int deletes = 0;
};
Seen seen;

int recordCall(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    seen.cd = cd;
    seen.calls++;
    // Returning the received words as a list lets a test check them by the result: the method name
    // comes first, without the object it was called on.
    Tcl_SetObjResult(interp, Tcl_NewListObj(objc, objv));
    return TCL_OK;
}

void recordDelete(ClientData) { seen.deletes++; }

}  // namespace

class MethodsTest : public SefraTest {
  protected:
    void SetUp() override {
        SefraTest::SetUp();
        // The global outlives each test, and deleting the previous interpreter may have run
        // recordDelete again, so the counts start afresh here.
        seen = Seen();
        object = SefraGetObject(interp, "::sefra::Object");
        cls = SefraGetObject(interp, "::sefra::Class");
    }
    SefraObject *object = nullptr;
    SefraObject *cls = nullptr;
};

TEST_F(MethodsTest, PerObjectMethodWithoutClientDataGetsTheObject) {
    SefraAddPMethod(interp, cls, "native", recordCall, nullptr, nullptr);
    EXPECT_EQ(eval("::sefra::Class native a b"), "native a b");
    EXPECT_EQ(seen.cd, cls);
    // The per-object method is an ordinary command in the object's own namespace.
    EXPECT_EQ(eval("llength [info commands ::sefra::Class::native]"), "1");
}

// The value 1 is a marker, not a pointer to pass on. The method is defined on ::sefra::Object but
// called on ::sefra::Class, and the procedure gets cls, the object called, rather than the
// defining class.
TEST_F(MethodsTest, InstanceMethodWithClientDataOneGetsTheReceiver) {
    SefraAddIMethod(interp, reinterpret_cast<SefraClass *>(object), "native", recordCall,
                    reinterpret_cast<ClientData>(1), nullptr);
    EXPECT_EQ(eval("::sefra::Class native"), "native");
    EXPECT_EQ(seen.cd, cls);
}

TEST_F(MethodsTest, OwnClientDataIsPassedAndDeletedWithTheMethod) {
    // Only the address counts, as a value that cannot be confused with null, the marker 1 or an
    // object.
    static int token;
    SefraAddIMethod(interp, reinterpret_cast<SefraClass *>(object), "native", recordCall, &token,
                    recordDelete);
    EXPECT_EQ(eval("::sefra::Class native x"), "native x");
    EXPECT_EQ(seen.cd, &token);
    // Replacing the method deletes the old command.
    SefraAddIMethod(interp, reinterpret_cast<SefraClass *>(object), "native", recordCall, &token,
                    recordDelete);
    EXPECT_EQ(seen.deletes, 1);
    // An instproc with empty arguments and an empty body removes the method, so the delete
    // procedure runs a second time and no command is left.
    eval("::sefra::Object instproc native {} {}");
    EXPECT_EQ(seen.deletes, 2);
    EXPECT_EQ(eval("llength [info commands ::sefra::classes::sefra::Object::native]"), "0");
}

// A null object, a null name and a null procedure are each ignored: the functions return without
// creating a command, and the caller is not told.
TEST_F(MethodsTest, BadArgumentsAreIgnored) {
    SefraAddPMethod(interp, nullptr, "native", recordCall, nullptr, nullptr);
    SefraAddPMethod(interp, cls, nullptr, recordCall, nullptr, nullptr);
    SefraAddIMethod(interp, reinterpret_cast<SefraClass *>(cls), "native", nullptr, nullptr,
                    nullptr);
    EXPECT_EQ(eval("llength [info commands ::sefra::Class::native]"), "0");
    EXPECT_EQ(eval("llength [info commands ::sefra::classes::sefra::Class::native]"), "0");
}
