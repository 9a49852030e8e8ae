// stubTable.cpp --
//
// The stubs table handed to Tcl_PkgProvideEx. Its order is fixed by
// sefraDecls.h; entries are only appended.

#include "stubTable.h"

namespace {
// Not const: Tcl takes the table as plain client data.
SefraStubs stubTable = {
    SEFRA_STUBS_MAGIC,
    nullptr,
    SefraIsClass,
    SefraGetObject,
    SefraGetClass,
    SefraCreateObject,
    SefraCreateClass,
    SefraDeleteObject,
    SefraDeleteClass,
    SefraAddPMethod,
    SefraAddIMethod,
    SefraRemovePMethod,
    SefraRemoveIMethod,
    SefraCallMethodWithArgs,
    SefraNextObjCmd,
    SefraOSetInstVar2,
    SefraOSetInstVar,
    SefraOGetInstVar2,
    SefraOGetInstVar,
    SefraUnsetInstVar2,
    SefraInstVar,
    SefraRequireObjNamespace,
    SefraSetObjClientData,
    SefraGetObjClientData,
    SefraSetClassClientData,
    SefraGetClassClientData,
    SefraStackDump,
    SefraCallStackDump,
    SefraDeprecatedMsg,
    Sefra_TraceObjCmd,
    SefraErrMsg,
    SefraVarErrMsg,
    SefraErrInProc,
    SefraObjErrArgCnt,
    SefraErrBadVal,
    SefraErrBadVal_,
    SefraObjErrType,
};
}  // namespace

SefraStubs *sefraStubTable() { return &stubTable; }
