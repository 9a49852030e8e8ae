# lifecycle-support.tcl --
#
# Sourced by the hierarchy and life-cycle tests: defining methods, a
# child interpreter, and the cleanup of what a test made.

# Defines method name of class cl (an instproc).
proc method {cl name arglist body} {
    $cl instproc $name $arglist $body
}

# Replaces the auto-loading hook; restoreUnknown puts the empty one back.
proc setUnknown {arglist body} {
    ::sefra::Class proc __unknown $arglist $body
}
proc restoreUnknown {} {
    ::sefra::Class proc __unknown {name} {}
}

# A child interpreter with the package loaded and "method" defined.
proc lifecycleChild {} {
    set child [sefraChild]
    $child eval [list proc method [info args method] [info body method]]
    return $child
}

# Destroys every object and class made by a test: all names not present
# before the test.
proc objectsNow {} {
    lsort [concat [info commands ::*] [info commands ::sefra::__#*]]
}
set ::objectsBefore [objectsNow]
proc cleanupObjects {} {
    foreach name [objectsNow] {
        if {$name ni $::objectsBefore && [info commands $name] ne "" &&
            ![catch {::sefra::Object isobject $name} is] && $is} {
            catch {$name destroy}
        }
    }
}
