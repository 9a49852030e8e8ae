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

# Every method body starts with a call of ::sefra::initProcNS. Dispatch
# records the method's frame as the body starts, so the call has nothing
# left to do, and as a procedure of this shape Tcl compiles it away.
proc ::sefra::initProcNS args {}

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

# The class and superclass relations as methods that set them (so that
# creation options such as "-superclass B" work) and, without argument,
# read them; the slots replace these.
::sefra::Class instproc superclass {args} {
    switch [llength $args] {
        0 {::sefra::my info superclass}
        1 {::sefra::setrelation [::sefra::self] superclass [lindex $args 0]}
        default {error "wrong # args: should be \"[::sefra::self] superclass ?classes?\""}
    }
}
::sefra::Object instproc class {args} {
    switch [llength $args] {
        0 {::sefra::my info class}
        1 {::sefra::setrelation [::sefra::self] class [lindex $args 0]}
        default {error "wrong # args: should be \"[::sefra::self] class ?class?\""}
    }
}

# The argument list with the current object in front.
proc ::sefra::myproc {args} {linsert $args 0 [::sefra::self]}

# The fully qualified name of an instance variable of the current object.
proc ::sefra::myvar {var} {
    ::sefra::my requireNamespace
    return [::sefra::self]::$var
}

# ---------------------------------------------------------------------
# Section 3: utilities, copying and packages.

::sefra::Object instproc self {} {::sefra::self}

# Calling an object without a method name returns its name.
::sefra::Object instproc defaultmethod {} {::sefra::self}

# The user hook that shutdown calls first; always defined.
::sefra::Object proc unsetExitHandler {} {
    ::sefra::Object proc __exitHandler {} {;}
}
::sefra::Object proc setExitHandler {newbody} {
    ::sefra::Object proc __exitHandler {} $newbody
}
::sefra::Object proc getExitHandler {} {
    ::info body ::sefra::Object::__exitHandler
}
::sefra::Object unsetExitHandler

# A method that must be overridden; through next it passes on.
::sefra::Object instproc abstract {methtype methname arglist} {
    if {$methtype ni {proc instproc method}} {
        error "invalid method type '$methtype',  must be either 'proc', 'instproc' or 'method'."
    }
    set body "
        if {\[::sefra::self isnextcall\]} {
            ::sefra::next
        } else {
            error \"Abstract method $methname $arglist called\"
        }
    "
    ::sefra::my $methtype $methname $arglist $body
}

# Method definition shortcuts.
::sefra::Object instproc method {name arguments body} {
    ::sefra::my proc $name $arguments $body
}
::sefra::Class instproc method {args} {
    set perObject [expr {[lindex $args 0] eq "-per-object"}]
    if {$perObject} {
        set args [lrange $args 1 end]
    }
    if {[llength $args] != 3} {
        error "wrong # args: should be \"method ?-per-object? name arguments body\""
    }
    lassign $args name arguments body
    if {$perObject} {
        ::sefra::my proc $name $arguments $body
    } else {
        ::sefra::my instproc $name $arguments $body
    }
}

# The value of option name in the caller's argument list al, optionally
# cut out of it.
::sefra::Object instproc extractConfigureArg {al name {cutTheArg 0}} {
    set value ""
    upvar $al argList
    set largs [llength $argList]
    for {set i 0} {$i < $largs} {incr i} {
        if {[lindex $argList $i] == $name && $i + 1 < $largs} {
            set startIndex $i
            set endIndex [expr {$i + 1}]
            while {$endIndex < $largs &&
                   [string first - [lindex $argList $endIndex]] != 0} {
                lappend value [lindex $argList $endIndex]
                incr endIndex
            }
        }
    }
    if {[info exists startIndex] && $cutTheArg != 0} {
        set argList [lreplace $argList $startIndex [expr {$endIndex - 1}]]
    }
    return $value
}

# A writable temporary directory.
proc ::sefra::tmpdir {} {
    foreach e {TMPDIR TEMP TMP} {
        if {[info exists ::env($e)] && [file isdirectory $::env($e)] &&
            [file writable $::env($e)]} {
            return $::env($e)
        }
    }
    if {$::tcl_platform(platform) eq "windows"} {
        foreach d {C:\\TEMP C:\\TMP \\TEMP \\TMP} {
            if {[file isdirectory $d] && [file writable $d]} {
                return $d
            }
        }
    }
    return /tmp
}

if {![info exists ::env(HOME)]} {
    set ::env(HOME) /root
}
set ::sefra::confdir ~/.sefra
set ::sefra::logdir $::sefra::confdir/log
