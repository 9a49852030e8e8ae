# sefra.tcl -- the script evaluated at the end of start-up.
#
# It runs once per interpreter, at global level, after every native
# command exists. Its three sections run in order: the method wiring that
# makes the native commands methods, the basic definitions with slots,
# attributes and parameters, and the utilities, copying and packages.
# A later definition replaces an earlier one of the same name.

# ---------------------------------------------------------------------
# Section 1: method wiring.
#
# The native methods exist only as commands of the two "instcmd"
# namespaces; aliasing them into the root classes makes them methods. The
# Tcl commands aliased with -objscope run with the object's instance
# variables as their local variables.

foreach cmd [info command ::sefra::Object::instcmd::*] {
    ::sefra::alias ::sefra::Object [namespace tail $cmd] $cmd
}
foreach cmd {array append eval incr lappend trace subst unset} {
    ::sefra::alias ::sefra::Object $cmd -objscope ::$cmd
}
foreach cmd [info command ::sefra::Class::instcmd::*] {
    ::sefra::alias ::sefra::Class [namespace tail $cmd] $cmd
}
unset cmd

# ---------------------------------------------------------------------
# Section 2: basic definitions, slots, attributes and parameters.

# The default constructor: accepts any arguments, does nothing.
::sefra::Object instproc init args {}

# The auto-loading hook, asked for a class or parent namespace that does
# not exist; applications redefine it to load definitions on demand.
::sefra::Class proc __unknown {name} {}

# ---------------------------------------------------------------------
# Section 3: utilities, copying and packages.

# Calling an object without a method name returns its name. (The
# instproc "self" comes right before this one.)
::sefra::Object instproc defaultmethod {} {::sefra::self}
