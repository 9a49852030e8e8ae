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

# The relations as methods that set them (so that creation options such
# as "-superclass B" work) and, without argument, read them; the slots
# replace these.
foreach {cls rel what} {
    Class superclass classes   Object class class
    Object mixin classes       Object filter filters
    Class instmixin classes    Class instfilter filters
} {
    ::sefra::$cls instproc $rel {args} [string map [list @REL@ $rel @WHAT@ $what] {
        switch [llength $args] {
            0 {::sefra::my info @REL@}
            1 {::sefra::setrelation [::sefra::self] @REL@ [lindex $args 0]}
            default {error "wrong # args: should be \"[::sefra::self] @REL@ ?@WHAT@?\""}
        }
    }]
}
unset cls rel what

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

# ---------------------------------------------------------------------
# Copying and moving objects.

# Copies an object with everything below it. The handler's state is kept
# as plain instance variables with class defaults and setter commands.
::sefra::Class create ::sefra::Object::CopyHandler
::sefra::Object::CopyHandler set __defaults(targetList) ""
::sefra::Object::CopyHandler set __defaults(dest) ""
foreach p {targetList dest objLength} {
    ::sefra::Object::CopyHandler instparametercmd $p
}
unset p

::sefra::Object::CopyHandler instproc copy {obj dest} {
    ::sefra::my set objLength [string length $obj]
    ::sefra::my set dest $dest
    ::sefra::my makeTargetList $obj
    ::sefra::my copyTargets
}

# Collects t and, depth first, what lives below it: the child objects and
# the plain child namespaces of an object; the child namespaces and the
# objects of a plain namespace.
::sefra::Object::CopyHandler instproc makeTargetList {t} {
    ::sefra::my lappend targetList $t
    if {[::sefra::Object isobject $t]} {
        if {![$t info hasNamespace]} {
            return
        }
        set children [$t info children]
        foreach ns [namespace children $t] {
            if {![::sefra::Object isobject $ns]} {
                lappend children $ns
            }
        }
    } else {
        set children [namespace children $t]
        foreach cmd [info commands ${t}::*] {
            if {[::sefra::Object isobject $cmd]} {
                lappend children $cmd
            }
        }
    }
    foreach c $children {
        ::sefra::my makeTargetList $c
    }
}

::sefra::Object::CopyHandler instproc getDest {origin} {
    set tail [string range $origin [::sefra::my set objLength] end]
    return ::[string trimleft [::sefra::my set dest]$tail :]
}

::sefra::Object::CopyHandler instproc copyNSVarsAndCmds {orig dest} {
    ::sefra::namespace_copyvars $orig $dest
    ::sefra::namespace_copycmds $orig $dest
}

::sefra::Object::CopyHandler instproc copyTargets {} {
    foreach origin [::sefra::my set targetList] {
        set dest [::sefra::my getDest $origin]
        if {[::sefra::Object isobject $origin]} {
            if {[::sefra::Object isclass $origin]} {
                set obj [[$origin info class] create $dest -noinit]
                $obj superclass [$origin info superclass]
                $obj parameterclass [$origin info parameterclass]
                $obj instinvar [$origin info instinvar]
                $obj instmixin [$origin info instmixin]
                ::sefra::my copyNSVarsAndCmds ::sefra::classes$origin ::sefra::classes$dest
                # Filters need their methods, copied just now.
                $obj instfilter [$origin info instfilter -guards]
            } else {
                set obj [[$origin info class] create $dest -noinit]
            }
            $obj invar [$origin info invar]
            $obj mixin [$origin info mixin]
            if {[$origin info hasNamespace]} {
                $obj requireNamespace
            }
        } else {
            namespace eval $dest {}
        }
        ::sefra::my copyNSVarsAndCmds $origin $dest
        if {![::sefra::Object isobject $origin]} {
            continue
        }
        # Filters need the copied procs; checks would test a half-made copy.
        $obj filter [$origin info filter -guards]
        $obj check [$origin info check]
        foreach f [$origin info forward] {
            $dest forward $f {*}[$origin info forward -definition $f]
        }
        if {[::sefra::Object isclass $origin]} {
            foreach f [$origin info instforward] {
                $dest instforward $f {*}[$origin info instforward -definition $f]
            }
        }
        foreach var [$origin info vars] {
            foreach trace [$origin trace info variable $var] {
                lassign $trace ops cmd
                if {[string trimleft [lindex $cmd 0] :] eq [string trimleft $origin :]} {
                    set cmd [lreplace $cmd 0 0 $dest]
                }
                $dest trace add variable $var $ops $cmd
            }
        }
    }
    # The slots of a copied class belong to the copy.
    set first [lindex [::sefra::my set targetList] 0]
    if {[::sefra::Object isclass $first] && [::sefra::Object isobject ${first}::slot]} {
        set copy [::sefra::my getDest $first]
        foreach oldSlot [${first}::slot info children] {
            set newSlot ${copy}::slot::[namespace tail $oldSlot]
            if {![::sefra::Object isobject $newSlot]} {
                continue
            }
            if {[$oldSlot exists domain] && [$oldSlot set domain] eq $first} {
                $newSlot set domain $copy
            }
            if {[$oldSlot exists manager] && [$oldSlot set manager] eq $oldSlot} {
                $newSlot set manager $newSlot
            }
        }
    }
}

::sefra::Object instproc copy {newName} {
    if {[string trimleft $newName :] ne [string trimleft [::sefra::self] :]} {
        [[::sefra::self class]::CopyHandler new -volatile] copy [::sefra::self] $newName
    }
}

# What renaming an object runs. An empty name only destroys the object.
::sefra::Object instproc move {newName} {
    if {[string trimleft $newName :] eq [string trimleft [::sefra::self] :]} {
        return
    }
    if {$newName ne ""} {
        # Named like the copy, which is always made from the global namespace.
        set newName ::[string trimleft $newName :]
        ::sefra::my copy $newName
        if {[::sefra::my isclass]} {
            foreach subclass [::sefra::my info subclass] {
                set supers [$subclass info superclass]
                set index [lsearch -exact $supers [::sefra::self]]
                if {$index != -1} {
                    $subclass superclass [lreplace $supers $index $index $newName]
                }
            }
        }
    }
    ::sefra::my destroy
}

# ---------------------------------------------------------------------
# Index generation and loading.

::sefra::Object create ::sefra::config

# Loads the definitions of obj from file, and gives obj a stub for every
# indexed method the file did not define.
::sefra::config proc load {obj file} {
    source $file
    foreach i [array names ::auto_index [list $obj *proc *]] {
        set type [lindex $i 1]
        set meth [lindex $i 2]
        if {[$obj info ${type}s $meth] eq ""} {
            $obj $type $meth auto $::auto_index($i)
        }
    }
}

# Appends to dir/tclIndex the objects that the creators in meta make and
# the methods defined, in the files that args match.
::sefra::config proc mkindex {meta dir args} {
    set blank "\[ \t\]+"
    set start "^\[ \t\]*"
    set word "(\[^ \t;\]+)"
    set creationPatterns {}
    set shortPatterns {}
    foreach creator $meta {
        lappend creationPatterns $start$creator${blank}create$blank$word
        lappend shortPatterns $start$creator$blank$word
    }
    set methodPatterns {}
    foreach method {proc instproc} {
        lappend methodPatterns $start$word$blank\($method\)$blank$word
    }
    set methods {}
    foreach cl [concat ::sefra::Class [::sefra::Class info heritage]] {
        lappend methods {*}[$cl info instcommands]
    }
    set oldDir [pwd]
    cd $dir
    try {
        set index "# Tcl autoload index file, version 2.0\n"
        append index "# sefra additions generated with "
        append index "\"::sefra::config::mkindex [list $meta] [list $dir] $args\"\n"
        set oc 0
        set mc 0
        foreach file [glob -nocomplain -- {*}$args] {
            set f [open $file]
            try {
                while {[gets $f line] >= 0} {
                    set objects {}
                    foreach p $creationPatterns {
                        if {[regexp $p $line _ obj] && [string index $obj 0] ne "\$"} {
                            lappend objects $obj
                        }
                    }
                    foreach p $shortPatterns {
                        if {[regexp $p $line _ obj] && [string index $obj 0] ne "\$" &&
                            $obj ni $methods} {
                            lappend objects $obj
                        }
                    }
                    foreach obj $objects {
                        append index "set auto_index($obj) \"::sefra::config::load $obj \$dir/$file\"\n"
                        incr oc
                    }
                    foreach p $methodPatterns {
                        if {[regexp $p $line _ obj type name] && [string index $obj 0] ne "\$" &&
                            [string index $name 0] ne "\$"} {
                            append index "set \{auto_index($obj $type $name)\} \"source \$dir/$file\"\n"
                            incr mc
                        }
                    }
                }
            } finally {
                close $f
            }
        }
        set out [open tclIndex a+]
        try {
            puts -nonewline $out $index
        } finally {
            close $out
        }
    } finally {
        cd $oldDir
    }
    return "$oc objects, $mc methods"
}

# Version strings of revision control keywords.
::sefra::Object create ::sefra::rcs
::sefra::rcs proc date {string} {
    lrange $string 1 end-1
}
::sefra::rcs proc version {string} {
    lindex $string 2
}

# ---------------------------------------------------------------------
# Packages.

::sefra::Class instproc uses {list} {
    foreach package $list {
        ::sefra::package import -into [::sefra::self] $package
        puts stderr "*** using ${package}::* in [::sefra::self]"
    }
}

# Package objects: each holds the definitions of a Tcl package in its
# namespace. The settings are plain instance variables with class
# defaults and setter commands.
::sefra::Class create ::sefra::package -superclass ::sefra::Class
::sefra::package set __defaults(version) 1.0
::sefra::package set __defaults(autoexport) ""
::sefra::package set __defaults(export) ""
foreach p {provide version autoexport export} {
    ::sefra::package instparametercmd $p
}
unset p
::sefra::package set component .
::sefra::package set verbose 0
::sefra::package set packagecmd ::package

::sefra::package proc create {name args} {
    set qualifiers [namespace qualifiers $name]
    if {$qualifiers ne "" && ![namespace exists $qualifiers]} {
        ::sefra::Object create $qualifiers
    }
    ::sefra::next
}

::sefra::package proc extend {name args} {
    ::sefra::my require $name
    $name configure {*}$args
}

# Every other subcommand is Tcl's.
::sefra::package proc unknown {args} {
    uplevel 1 [list {*}[::sefra::my set packagecmd] {*}$args]
}

::sefra::package proc verbose {value} {
    ::sefra::my set verbose $value
}

::sefra::package proc present {args} {
    if {[::package vcompare [info tclversion] 8.3] < 0} {
        ::sefra::my instvar loaded
        set pos [lsearch -exact $args -exact]
        set pkg [lindex $args [expr {$pos == -1 ? 0 : $pos + 1}]]
        if {[info exists loaded($pkg)]} {
            return $loaded($pkg)
        }
        error "not found"
    }
    {*}[::sefra::my set packagecmd] present {*}$args
}

::sefra::package proc import {{-into ::} pkg} {
    ::sefra::my require $pkg
    namespace eval $into [list namespace import ${pkg}::*]
    foreach e [$pkg export] {
        set qualifiers [namespace qualifiers $e]
        if {$qualifiers ne ""} {
            namespace eval ${into}::$qualifiers [list namespace import ${pkg}::$e]
        }
    }
}

# Loads a package unless it is present, noting which component uses it.
::sefra::package proc require {args} {
    ::sefra::my instvar component verbose uses loaded
    set previous $component
    set packagecmd [::sefra::my set packagecmd]
    if {![catch {{*}$packagecmd present {*}$args} v]} {
        return $v
    }
    set pos [lsearch -exact $args -exact]
    set pkg [lindex $args [expr {$pos == -1 ? 0 : $pos + 1}]]
    set component $pkg
    lappend uses($previous) $pkg
    try {
        set v [uplevel #0 [list {*}$packagecmd require {*}$args]]
        if {$v ne ""} {
            set loaded($pkg) $v
            if {$verbose} {
                set path [lindex [{*}$packagecmd ifneeded $pkg $v] 1]
                puts "... $pkg $v loaded from '$path'"
            }
        }
    } finally {
        set component $previous
    }
    return $v
}

# Provides the package and evaluates its definitions in its namespace.
::sefra::package instproc contains {script} {
    set self [::sefra::self]
    if {[::sefra::my exists provide]} {
        set name [::sefra::my provide]
    } else {
        set name $self
    }
    ::package provide $name [::sefra::my version]
    ::sefra::my requireNamespace
    namespace eval $self {namespace import ::sefra::*}
    namespace eval $self $script
    foreach e [::sefra::my export] {
        set qualifiers [namespace qualifiers $e]
        if {$qualifiers ne ""} {
            namespace eval ${self}::$qualifiers [list namespace export [namespace tail $e]]
        } else {
            namespace eval $self [list namespace export $e]
        }
    }
    foreach e [::sefra::my autoexport] {
        namespace eval :: [list namespace import ${self}::$e]
    }
}

# ---------------------------------------------------------------------
# The object that answers every method with an empty result.
if {![::sefra::Object isobject ::sefra::@]} {
    ::sefra::Object create ::sefra::@
    ::sefra::@ proc unknown {args} {}
}

namespace eval ::sefra {
    namespace export @ myproc myvar Attribute
}
