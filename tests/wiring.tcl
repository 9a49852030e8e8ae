# wiring.tcl --
#
# Sourced by test files that call native methods before the bootstrap
# script wires them: a small test extension makes the native methods
# methods of the root classes through the exported functions, where the
# class has no method of that name yet. The receivers are the root
# classes themselves; neither has a namespace of its own at start-up.

set sefratestLib [file join $::sefraBuildDir libsefratest[info sharedlibextension]]
load $sefratestLib Sefratest
::sefratest::wire

# A child interpreter with the methods wired, for tests that change state.
proc varsChild {} {
    set c [sefraChild]
    $c eval [list load $::sefratestLib Sefratest]
    $c eval {
        ::sefratest::wire
        namespace eval ::vt {}
        # A method of ::sefra::Object's instances. Its body lives outside
        # the class namespace, so that "set" in it is Tcl's own.
        proc method {name arguments body} {
            proc ::vt::$name $arguments $body
            interp alias {} ::sefra::classes::sefra::Object::$name {} ::vt::$name
        }
    }
    return $c
}
