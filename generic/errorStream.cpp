// errorStream.cpp --
//
// A safe interpreter's diagnostics go through Tcl's channel, unbuffered
// like the process's standard error.

#include "errorStream.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void writeDiagnostic(Tcl_Interp *interp, const char *text) {
    if (interp == nullptr || !Tcl_IsSafe(interp)) {
        std::fputs(text, stderr);
        return;
    }
    // Tcl_GetChannel leaves a message when there is no such channel; the
    // caller's result and error state stay as they were.
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_Channel channel = Tcl_GetChannel(interp, "stderr", nullptr);
    if (channel != nullptr) {
        Tcl_WriteChars(channel, text, -1);
        Tcl_Flush(channel);
    }
    (void)Tcl_RestoreInterpState(interp, state);
}

void writeDiagnosticf(Tcl_Interp *interp, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list again;
    va_copy(again, ap);
    int length = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    if (length >= 0) {
        std::vector<char> text(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        writeDiagnostic(interp, text.data());
    }
    va_end(again);
}
