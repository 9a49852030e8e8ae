// The exported function interface: client data, adding and removing
// methods, and the instance-variable functions.

#include "fixture.h"
#include "sefraInt.h"  // to check which option records exist

namespace {

int answerMethod(ClientData cd, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
    // Registered without client data, a method receives its object.
    SefraObject *obj = static_cast<SefraObject *>(cd);
    Tcl_SetObjResult(interp, obj != nullptr ? obj->cmdName : Tcl_NewStringObj("none", -1));
    return TCL_OK;
}

int deletions = 0;
void countDeletion(ClientData) { deletions++; }

class ApiTest : public SefraTest {
  protected:
    void SetUp() override {
        SefraTest::SetUp();
        eval("::sefra::Object create ::capiObj");
        object = SefraGetObject(interp, "::capiObj");
        rootClass = SefraGetClass(interp, "::sefra::Object");
        metaClass = SefraGetClass(interp, "::sefra::Class");
        ASSERT_NE(object, nullptr);
        ASSERT_NE(metaClass, nullptr);
    }
    // Evaluates script and returns its code.
    int run(const std::string &script) { return Tcl_Eval(interp, script.c_str()); }

    SefraObject *object = nullptr;
    SefraClass *rootClass = nullptr;
    SefraClass *metaClass = nullptr;
};

}  // namespace

TEST_F(ApiTest, ObjectClientData) {
    // Reading never creates the options record.
    EXPECT_EQ(SefraGetObjClientData(object), nullptr);
    EXPECT_EQ(object->opt, nullptr);
    EXPECT_EQ(SefraGetObjClientData(nullptr), nullptr);
    int first = 0, second = 0;
    SefraSetObjClientData(object, &first);
    SefraSetObjClientData(object, &second);
    EXPECT_EQ(SefraGetObjClientData(object), &second);
    // The object's and the class's client data are separate.
    EXPECT_EQ(SefraGetClassClientData(rootClass), nullptr);
}

TEST_F(ApiTest, ClassClientData) {
    EXPECT_EQ(SefraGetClassClientData(metaClass), nullptr);
    EXPECT_EQ(metaClass->opt, nullptr);
    EXPECT_EQ(SefraGetClassClientData(nullptr), nullptr);
    int data = 0;
    SefraSetClassClientData(metaClass, &data);
    EXPECT_EQ(SefraGetClassClientData(metaClass), &data);
    // The new options record knows the class's command.
    ASSERT_NE(metaClass->opt, nullptr);
    EXPECT_EQ(metaClass->opt->id, Tcl_FindCommand(interp, "::sefra::Class", nullptr, 0));
    EXPECT_EQ(SefraGetObjClientData(&metaClass->object), nullptr);
}

TEST_F(ApiTest, PerObjectMethods) {
    // Removing from an object without a namespace does nothing, and makes none.
    ASSERT_EQ(object->nsPtr, nullptr);
    SefraRemovePMethod(interp, object, "answer");
    EXPECT_EQ(object->nsPtr, nullptr);

    deletions = 0;
    SefraAddPMethod(interp, object, "answer", answerMethod, nullptr, countDeletion);
    ASSERT_NE(object->nsPtr, nullptr);
    EXPECT_EQ(eval("::capiObj answer"), "::capiObj");
    // Only the object has it: for the class the name reaches the class's
    // unknown method, which creates an object of that name.
    EXPECT_EQ(eval("::sefra::Class answer"), "::answer");
    eval("::answer destroy");

    SefraRemovePMethod(interp, object, "nothing");
    EXPECT_EQ(deletions, 0);
    SefraRemovePMethod(interp, object, "answer");
    EXPECT_EQ(deletions, 1);
    // (A call would now reach the class's unknown method, which creates.)
    EXPECT_EQ(eval("llength [info commands ::capiObj::answer]"), "0");
}

TEST_F(ApiTest, InstanceMethods) {
    deletions = 0;
    SefraAddIMethod(interp, rootClass, "answer", answerMethod, nullptr, countDeletion);
    // Both roots are instances of classes below ::sefra::Object.
    EXPECT_EQ(eval("::capiObj answer"), "::capiObj");
    EXPECT_EQ(eval("::sefra::Class answer"), "::sefra::Class");
    SefraRemoveIMethod(interp, rootClass, "nothing");
    SefraRemoveIMethod(interp, metaClass, "answer");  // not defined there
    EXPECT_EQ(deletions, 0);
    SefraRemoveIMethod(interp, rootClass, "answer");
    EXPECT_EQ(deletions, 1);
    // Gone: the name reaches the class's unknown method, which creates.
    EXPECT_EQ(eval("::sefra::Class answer"), "::answer");
}

TEST_F(ApiTest, RemovingAMethodWhileItRuns) {
    eval("proc ::sefra::classes::sefra::Object::selfRemoving {} {::removeIt; return done}");
    Tcl_CreateObjCommand(
        interp, "::removeIt",
        [](ClientData, Tcl_Interp *ip, int, Tcl_Obj *const[]) -> int {
            SefraRemoveIMethod(ip, SefraGetClass(ip, "::sefra::Object"), "selfRemoving");
            return TCL_OK;
        },
        nullptr, nullptr);
    EXPECT_EQ(eval("::sefra::Class selfRemoving"), "done");
    EXPECT_EQ(eval("::sefra::Class selfRemoving"), "::selfRemoving");
}

TEST_F(ApiTest, InstanceVariableFunctions) {
    Tcl_Obj *name = Tcl_NewStringObj("a(1)", -1);
    Tcl_Obj *arr = Tcl_NewStringObj("a", -1);
    Tcl_Obj *key = Tcl_NewStringObj("2", -1);
    Tcl_Obj *value = Tcl_NewStringObj("v", -1);
    for (Tcl_Obj *o : {name, arr, key, value}) {
        Tcl_IncrRefCount(o);
    }
    EXPECT_EQ(SefraOSetInstVar(object, interp, name, value, TCL_LEAVE_ERR_MSG), value);
    EXPECT_EQ(SefraOSetInstVar2(object, interp, arr, key, value, TCL_LEAVE_ERR_MSG), value);
    EXPECT_EQ(SefraOGetInstVar(object, interp, name, 0), value);
    EXPECT_EQ(SefraOGetInstVar2(object, interp, arr, key, 0), value);
    EXPECT_EQ(eval("lsort [::sefra::setinstvar ::capiObj a(2)]"), "v");
    EXPECT_EQ(SefraUnsetInstVar2(object, interp, "a", "1", TCL_LEAVE_ERR_MSG), TCL_OK);
    EXPECT_EQ(SefraOGetInstVar(object, interp, name, TCL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(result(), "can't read \"a(1)\": no such element in array");
    // The same after the variables moved into the namespace.
    SefraRequireObjNamespace(interp, object);
    ASSERT_NE(object->nsPtr, nullptr);
    EXPECT_EQ(SefraOGetInstVar2(object, interp, arr, key, 0), value);
    EXPECT_EQ(eval("set ::capiObj::a(2)"), "v");
    EXPECT_EQ(SefraUnsetInstVar2(object, interp, "nope", nullptr, TCL_LEAVE_ERR_MSG), TCL_ERROR);
    EXPECT_EQ(result(), "can't unset \"nope\": no such variable");
    for (Tcl_Obj *o : {name, arr, key, value}) {
        Tcl_DecrRefCount(o);
    }
}

TEST_F(ApiTest, InstVarLinksIntoTheCallingProcedure) {
    Tcl_CreateObjCommand(
        interp, "::link",
        [](ClientData, Tcl_Interp *ip, int objc, Tcl_Obj *const objv[]) -> int {
            return SefraInstVar(SefraGetObject(ip, "::sefra::Object"), ip, Tcl_GetString(objv[1]),
                                objc > 2 ? Tcl_GetString(objv[2]) : nullptr);
        },
        nullptr, nullptr);
    eval("proc p {} {::link x y; set y 7; ::link x; incr x}");
    EXPECT_EQ(eval("p"), "8");
    EXPECT_EQ(eval("::sefra::setinstvar ::sefra::Object x"), "8");
    // At global level the instance variable is created and nothing linked.
    EXPECT_EQ(run("::link z"), TCL_OK);
    EXPECT_EQ(eval("info exists z"), "0");
    EXPECT_EQ(eval("::sefra::setinstvar ::sefra::Object z 3"), "3");
    EXPECT_EQ(eval("info exists z"), "0");
}
