# Coroutines: a method that yields and is resumed, and a method called
# from inside a coroutine, against TclOO methods doing the same.

case "method that yields and is resumed" {
    ::sefra::Class create ::BenchGen
    ::BenchGen instproc gen {} {while 1 {yield 1}}
    ::BenchGen create ::benchGen
    coroutine ::benchGenCoro ::benchGen gen
    oo::class create ::BenchOOGen {method gen {} {while 1 {yield 1}}}
    ::BenchOOGen create ::benchOOGen
    coroutine ::benchOOGenCoro ::benchOOGen gen
    proc ::benchGenProc {} {while 1 {yield 1}}
    coroutine ::benchProcCoro ::benchGenProc
} {
    "Sefra object method" {::benchGenCoro}
    "TclOO method"        {::benchOOGenCoro}
    "plain Tcl proc"      {::benchProcCoro}
}

case "method called inside a coroutine, per resume" {
    ::sefra::Class create ::BenchInCoro
    ::BenchInCoro instproc noop {} {return}
    ::BenchInCoro create ::benchInCoro
    coroutine ::benchCallerCoro apply {{} {while 1 {yield [::benchInCoro noop]}}}
    oo::class create ::BenchOOInCoro {method noop {} {return}}
    ::BenchOOInCoro create ::benchOOInCoro
    coroutine ::benchOOCallerCoro apply {{} {while 1 {yield [::benchOOInCoro noop]}}}
} {
    "Sefra object method" {::benchCallerCoro}
    "TclOO method"        {::benchOOCallerCoro}
}
