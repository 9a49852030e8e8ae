# Method dispatch: a method without arguments.

case "method call, no arguments" {
    proc ::sefra::classes::sefra::Object::benchNoop {} {}
    proc ::benchProc {} {}
    oo::class create ::BenchOO {method noop {} {}}
    set ::benchOO [::BenchOO new]
} {
    "Sefra object method"  {::sefra::Class benchNoop}
    "plain Tcl proc"       {::benchProc}
    "TclOO method"         {$::benchOO noop}
}
