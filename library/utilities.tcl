# utilities.tcl -- the bootstrap script of the small utilities (evaluated
# after slots.tcl): method shortcuts, the exit-handler procs, abstract
# methods, configuration arguments, the temporary and configuration
# directories, and type tests.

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
# What unsetExitHandler defines.
::sefra::Object proc __exitHandler {} {;}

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
::sefra::Class instproc method {-per-object:switch name arguments body} {
    if {${per-object}} {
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

# Whether the object is of class cl, as a mixin or along its classes.
::sefra::Object instproc hasclass {cl} {
    if {[::sefra::my ismixin $cl]} {
        return 1
    }
    ::sefra::my istype $cl
}

::sefra::Class instproc allinstances {} {
    ::sefra::my info instances -closure
}

