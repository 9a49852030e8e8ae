# lifecycle-support.tcl --
#
# Sourced by the hierarchy and life-cycle tests. Methods are defined as
# procs in the class namespaces (what instproc makes); until the bootstrap
# script wires the native methods, this file wires them itself, in this
# interpreter and in the children made by lifecycleChild.

set ::lifecycleWiring {
    # A native method command without client data is called with the
    # receiving object; moving it into a root class namespace makes it a
    # method of that class.
    if {[info commands ::sefra::classes::sefra::Class::create] eq ""} {
        foreach root {Object Class} {
            foreach cmd [info commands ::sefra::${root}::instcmd::*] {
                rename $cmd ::sefra::classes::sefra::${root}::[namespace tail $cmd]
            }
        }
    }
    if {[info commands ::sefra::classes::sefra::Object::init] eq ""} {
        proc ::sefra::classes::sefra::Object::init args {}
    }
    if {[info commands ::sefra::classes::sefra::Class::__unknown] eq ""} {
        # The auto-loading hook: an instproc of ::sefra::Class, so that
        # "::sefra::Class __unknown name" finds it.
        proc ::sefra::classes::sefra::Class::__unknown {name} {}
    }
}
eval $::lifecycleWiring

# A child interpreter with the package loaded and wired.
proc lifecycleChild {} {
    set child [sefraChild]
    $child eval $::lifecycleWiring
    $child eval [list proc method [info args method] [info body method]]
    return $child
}

# Defines method name of class cl (an instproc).
proc method {cl name arglist body} {
    set cl [string trimleft [namespace which $cl] :]
    proc ::sefra::classes::${cl}::$name $arglist $body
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
