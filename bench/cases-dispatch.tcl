# Method dispatch: a method without arguments, found in the object's class.

case "method call, no arguments" {
    ::sefra::Class create ::BenchDispatch
    ::BenchDispatch instproc noop {} {return}
    ::BenchDispatch create ::benchObject
    proc ::benchProc {} {return}
    oo::class create ::BenchOO {method noop {} {return}}
    ::BenchOO create ::benchOO
} {
    "Sefra object method"  {::benchObject noop}
    "plain Tcl proc"       {::benchProc}
    "TclOO method"         {::benchOO noop}
}
