# wiring.tcl -- the first of the bootstrap scripts: method wiring and the
# basic definitions.
#
# The bootstrap scripts run once per interpreter at the end of start-up, at
# global level, after every native command exists, each evaluated on its
# own and in this order: wiring.tcl, slots.tcl (slots, attributes and
# parameters), utilities.tcl, copy.tcl (copying and moving), packages.tcl
# (index generation and packages). A later definition replaces an earlier
# one of the same name. An error in one names its file and line and fails
# the start-up.

# ---------------------------------------------------------------------
# Method wiring.
#
# The native methods are commands of the two "instcmd" namespaces; start-up
# has made each a method of its root class already, as aliasing it would.
# The Tcl commands aliased with -objscope run with the object's instance
# variables as their local variables.

# Every method body starts with a call of ::sefra::initProcNS. Dispatch
# records the method's frame as the body starts, so the call has nothing
# left to do, and as a procedure of this shape Tcl compiles it away.
proc ::sefra::initProcNS args {}

foreach cmd {array append eval incr lappend trace subst unset} {
    ::sefra::alias ::sefra::Object $cmd -objscope ::$cmd
}
unset cmd

# ---------------------------------------------------------------------
# Basic definitions.

# The default constructor: accepts any arguments, does nothing.
::sefra::Object instproc init args {}

# The auto-loading hook, asked for a class or parent namespace that does
# not exist; applications redefine it to load definitions on demand.
::sefra::Class proc __unknown {name} {}

# The argument list with the current object in front.
proc ::sefra::myproc {args} {linsert $args 0 [::sefra::self]}

# The fully qualified name of an instance variable of the current object.
proc ::sefra::myvar {var} {
    ::sefra::my requireNamespace
    return [::sefra::self]::$var
}

# A sink for documentation calls: every method call on it succeeds.
::sefra::Object create ::sefra::@
::sefra::@ proc unknown args {}

namespace eval ::sefra {
    namespace export @ myproc myvar Attribute
}

