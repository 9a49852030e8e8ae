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
# Section 2: basic definitions, slots, attributes and parameters.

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

# The legacy parameter protocol. The parameter class keeps the settings of
# the parameter being declared in its own variables while the declaration's
# options run as its procs.
::sefra::setrelation ::sefra::Class::Parameter superclass ::sefra::Class

::sefra::Class::Parameter instproc mkParameter {obj name args} {
    if {[$obj exists $name]} {
        eval [list [$obj set $name] configure] $args
    } else {
        $obj set $name [eval [list [::sefra::self] new -childof $obj] $args]
    }
}
::sefra::Class::Parameter instproc getParameter {obj name args} {
    eval [$obj set $name]
}
::sefra::Class::Parameter proc Class {param args} {
    ::sefra::my set access [lindex $param 0]
    ::sefra::my set setter mkParameter
    ::sefra::my set getter getParameter
    ::sefra::my set extra {[::sefra::self]}
    ::sefra::my set defaultParam [lrange $param 1 end]
}
::sefra::Class::Parameter proc default {val} {
    [::sefra::my set cl] set __defaults([::sefra::my set name]) $val
}
::sefra::Class::Parameter proc setter {x} {
    ::sefra::my set setter $x
}
::sefra::Class::Parameter proc getter {x} {
    ::sefra::my set getter $x
}
::sefra::Class::Parameter proc access {obj} {
    ::sefra::my set access $obj
    ::sefra::my set extra {[::sefra::self]}
    foreach v [$obj info vars] {
        if {[$obj array exists $v]} {
            ::sefra::my array set $v [$obj array get $v]
        } else {
            ::sefra::my set $v [$obj set $v]
        }
    }
}
::sefra::Class::Parameter proc values {param args} {
    set cl [::sefra::my set cl]
    set invariants [$cl info instinvar]
    set tests {}
    foreach a $args {
        lappend tests "\[::sefra::my set $param\] == [list $a]"
    }
    lappend invariants [join $tests " || "]
    $cl instinvar $invariants
}

# ---------------------------------------------------------------------
# Slots. A slot object describes one property of its domain (a class, or
# an object for a per-object slot) and manages it: the domain gets a
# forwarder named like the property that hands every access to the slot.

::sefra::Class create ::sefra::MetaSlot
::sefra::setrelation ::sefra::MetaSlot superclass ::sefra::Class

# Slots made with new live in the slot container of the calling object.
::sefra::MetaSlot instproc new {args} {
    set slotContainer [::sefra::self callingobject]::slot
    if {![::sefra::Object isobject $slotContainer]} {
        ::sefra::Object create $slotContainer
        namespace eval $slotContainer {namespace import ::sefra::*}
    }
    eval ::sefra::next [list -childof $slotContainer] $args
}

::sefra::MetaSlot create ::sefra::Slot -array set __defaults {
    name "[namespace tail [::sefra::self]]"
    domain "[lindex [regexp -inline {^(.*)::slot::[^:]+$} [::sefra::self]] 1]"
    defaultmethods {get assign}
    manager "[::sefra::self]"
    multivalued false
    per-object false
}
foreach p {name domain defaultmethods manager default multivalued type
           per-object initcmd valuecmd valuechangedcmd} {
    ::sefra::Slot instparametercmd $p
}
unset p

::sefra::alias ::sefra::Slot get ::sefra::setinstvar
::sefra::alias ::sefra::Slot assign ::sefra::setinstvar

::sefra::Slot instproc add {obj prop value {pos 0}} {
    if {![::sefra::my multivalued]} {
        error "Property $prop of [::sefra::my domain]->$obj ist not multivalued"
    }
    if {[$obj exists $prop]} {
        $obj set $prop [linsert [$obj set $prop] $pos $value]
    } else {
        $obj set $prop [list $value]
    }
}

# The switch -nocomplain changes nothing.
::sefra::Slot instproc delete {-nocomplain:switch obj prop value} {
    set old [$obj set $prop]
    set p [lsearch -glob $old $value]
    if {$p < 0} {
        error "$value is not a $prop of $obj (valid are: $old)"
    }
    $obj set $prop [lreplace $old $p $p]
}

::sefra::Slot instproc unknown {method args} {
    set methods [list]
    foreach m [::sefra::my info methods] {
        if {[::sefra::Object info methods $m] ne ""} continue
        if {[string match __* $m]} continue
        lappend methods $m
    }
    error "Method '$method' unknown for slot [::sefra::self]; valid are: {[lsort $methods]}"
}

::sefra::Slot instproc init {} {
    ::sefra::my instvar name domain manager
    if {[::sefra::my per-object]} {
        set forwarder forward
    } else {
        set forwarder instforward
    }
    if {$domain eq ""} {
        set domain [::sefra::self callingobject]
    }
    $domain $forwarder $name -default [$manager defaultmethods] $manager %1 %self %proc
}

# Slots whose values are those the system keeps natively, read through
# info and written through a method of the same name.
::sefra::MetaSlot create ::sefra::InfoSlot -array set __defaults {
    multivalued true
    elementtype ::sefra::Class
}
::sefra::InfoSlot instparametercmd elementtype
::sefra::setrelation ::sefra::InfoSlot superclass ::sefra::Slot

::sefra::InfoSlot instproc get {obj prop} {
    $obj info $prop
}
::sefra::InfoSlot instproc add {obj prop value {pos 0}} {
    if {![::sefra::my multivalued]} {
        error "Property $prop of [::sefra::my domain]->$obj ist not multivalued"
    }
    $obj $prop [linsert [$obj info $prop] $pos $value]
}
::sefra::InfoSlot instproc delete {-nocomplain:switch obj prop value} {
    set old [$obj info $prop]
    if {[string first * $value] > -1 || [string first \[ $value] > -1} {
        if {[::sefra::my elementtype] ne "" && ![string match ::* $value]} {
            set value ::$value
        }
        return [$obj $prop [lsearch -all -not -glob -inline $old $value]]
    } elseif {[::sefra::my elementtype] ne ""} {
        if {[string first :: $value] == -1} {
            if {![::sefra::Object isobject $value]} {
                error "$value does not appear to be an object"
            }
            set value [$value self]
        }
        if {![::sefra::Object isobject $value] ||
            ![$value isclass [::sefra::my elementtype]]} {
            error "$value does not appear to be of type [::sefra::my elementtype]"
        }
    }
    set p [lsearch -exact $old $value]
    if {$p < 0} {
        error "$value is not a $prop of $obj (valid are: $old)"
    }
    $obj $prop [lreplace $old $p $p]
}

# Slots of the interceptor relations; adding keeps the registered guards.
::sefra::MetaSlot create ::sefra::InterceptorSlot
::sefra::setrelation ::sefra::InterceptorSlot superclass ::sefra::InfoSlot
::sefra::alias ::sefra::InterceptorSlot set ::sefra::setrelation
::sefra::alias ::sefra::InterceptorSlot assign ::sefra::setrelation
::sefra::InterceptorSlot instproc add {obj prop value {pos 0}} {
    if {![::sefra::my multivalued]} {
        error "Property $prop of [::sefra::my domain]->$obj ist not multivalued"
    }
    $obj $prop [linsert [$obj info $prop -guards] $pos $value]
}

# The slots of the root classes. Creating them runs nothing a script can
# see yet, so each is made directly in the state creation leaves: the
# defaults set through their setters in the order the default search
# takes (the variables' order shows in info vars), init marked as run,
# and the domain's forwarder that the slot's init would define.
namespace eval ::sefra::Class::slot {}
namespace eval ::sefra::Object::slot {}
apply {{} {
    foreach {cl domain name elementtype alias} {
        InfoSlot ::sefra::Class superclass ::sefra::Class 1
        InfoSlot ::sefra::Object class ::sefra::Class 1
        InterceptorSlot ::sefra::Object mixin ::sefra::Class 0
        InterceptorSlot ::sefra::Object filter "" 0
        InterceptorSlot ::sefra::Class instmixin ::sefra::Class 0
        InterceptorSlot ::sefra::Class instfilter "" 0
    } {
        set slot ${domain}::slot::$name
        ::sefra::$cl alloc $slot
        $slot elementtype $elementtype
        $slot multivalued true
        $slot domain $domain
        $slot defaultmethods {get assign}
        $slot name $name
        $slot per-object false
        $slot manager $slot
        $slot noinit
        $domain instforward $name -default {get assign} $slot %1 %self %proc
        if {$alias} {
            ::sefra::alias $slot assign ::sefra::setrelation
        }
    }
}}

# ---------------------------------------------------------------------
# Attributes: slots of instance variables, with defaults, computed
# values, change callbacks and type checks, set up by variable traces
# that every new instance (or the domain object itself) receives.

::sefra::MetaSlot create ::sefra::Attribute -superclass ::sefra::Slot
foreach p {default value_check initcmd valuecmd valuechangedcmd} {
    ::sefra::Attribute instparametercmd $p
}
unset p
::sefra::Attribute array set __defaults {value_check once}

::sefra::Attribute instproc __default_from_cmd {obj cmd var sub op} {
    $obj trace remove variable $var read \
        [list [::sefra::self] __default_from_cmd $obj $cmd]
    # A value given before the first read (by configure, say) is kept.
    if {![$obj exists $var]} {
        $obj set $var [$obj eval $cmd]
    }
}
::sefra::Attribute instproc __value_from_cmd {obj cmd var sub op} {
    $obj set $var [$obj eval $cmd]
}
::sefra::Attribute instproc __value_changed_cmd {obj cmd var sub op} {
    eval $cmd
}
::sefra::Attribute instproc destroy {} {
    ::sefra::next
}

::sefra::Attribute instproc check_single_value {
    {-keep_old_value:boolean true} value predicate type obj var
} {
    if {![expr $predicate]} {
        if {[$obj exists __oldvalue($var)]} {
            $obj set $var [$obj set __oldvalue($var)]
        } else {
            $obj unset -nocomplain $var
        }
        error "$value is not of type $type"
    }
    if {$keep_old_value} {
        $obj set __oldvalue($var) $value
    }
}
::sefra::Attribute instproc check_multiple_values {values predicate type obj var} {
    foreach value $values {
        ::sefra::my check_single_value -keep_old_value false -- \
            $value $predicate $type $obj $var
    }
    # The whole list, so that a rejected list restores all of it.
    $obj set __oldvalue($var) $values
}

::sefra::Attribute instproc mk_type_checker {} {
    set __initcmd ""
    if {[::sefra::my exists type]} {
        ::sefra::my instvar type name
        if {[::sefra::Object isclass $type]} {
            set predicate "\[::sefra::Object isobject \$value\] && \[\$value istype [list $type]\]"
        } elseif {[llength $type] > 1} {
            set predicate "\[$type \$value\]"
        } else {
            set predicate "\[string is [list $type] \$value\]"
        }
        if {[::sefra::my multivalued]} {
            set checker check_multiple_values
        } else {
            # The value may start with a dash.
            set checker "check_single_value --"
        }
        ::sefra::my append valuechangedcmd \
            "\n::sefra::my $checker \[\$obj set [list $name]\] [list $predicate] [list $type] \$obj [list $name]"
        append __initcmd "if {\[::sefra::my exists [list $name]\]} {::sefra::my set [list __oldvalue($name)] \[::sefra::my set [list $name]\]}\n"
    }
    return $__initcmd
}

::sefra::Attribute instproc init {} {
    ::sefra::next
    ::sefra::my instvar name domain
    if {$domain eq ""} {
        set domain [::sefra::self callingobject]
    }
    set perObject [::sefra::my per-object]
    $domain unset -nocomplain __defaults($name)
    set __initcmd ""
    set me [::sefra::self]
    if {[::sefra::my exists default]} {
        if {$perObject} {
            if {![$domain exists $name]} {
                $domain set $name [::sefra::my default]
            }
        } else {
            $domain set __defaults($name) [::sefra::my default]
        }
    } elseif {[::sefra::my exists initcmd]} {
        append __initcmd "::sefra::my trace add variable [list $name] read \[list [list $me] __default_from_cmd \[::sefra::self\] [list [::sefra::my initcmd]]\]\n"
    } elseif {[::sefra::my exists valuecmd]} {
        append __initcmd "::sefra::my trace add variable [list $name] read \[list [list $me] __value_from_cmd \[::sefra::self\] [list [::sefra::my valuecmd]]\]\n"
    }
    append __initcmd [::sefra::my mk_type_checker]
    if {[::sefra::my exists valuechangedcmd]} {
        append __initcmd "::sefra::my trace add variable [list $name] write \[list [list $me] __value_changed_cmd \[::sefra::self\] [list [::sefra::my valuechangedcmd]]\]\n"
    }
    if {$__initcmd ne ""} {
        if {$perObject} {
            $domain eval $__initcmd
        } else {
            $domain set __initcmds($name) $__initcmd
        }
    }
}

# A mixin that switches type checking off.
::sefra::Class create ::sefra::Slot::Nocheck
::sefra::Slot::Nocheck instproc check_single_value args {}
::sefra::Slot::Nocheck instproc check_multiple_values args {}
::sefra::Slot::Nocheck instproc mk_type_checker args {return ""}

# A simple slot -- single-valued, with the plain get and assign -- is
# replaced on its domain by a native setter, which does the same faster.
::sefra::Class create ::sefra::Slot::Optimizer
::sefra::Slot::Optimizer instproc proc args {
    ::sefra::next
    ::sefra::my optimize
}
::sefra::Slot::Optimizer instproc forward args {
    ::sefra::next
    ::sefra::my optimize
}
::sefra::Slot::Optimizer instproc init args {
    ::sefra::next
    ::sefra::my optimize
}
::sefra::Slot::Optimizer instproc optimize {} {
    if {[::sefra::my multivalued]} return
    if {[::sefra::my defaultmethods] ne {get assign}} return
    if {[::sefra::my procsearch assign] ne "::sefra::Slot instcmd assign"} return
    if {[::sefra::my procsearch get] ne "::sefra::Slot instcmd get"} return
    # A slot without a domain of its own cannot say where its forwarder went.
    set domain [::sefra::my domain]
    if {$domain eq ""} return
    if {[::sefra::my per-object]} {
        $domain parametercmd [::sefra::my name]
    } else {
        $domain instparametercmd [::sefra::my name]
    }
}
# What "instmixin add" does while Slot has no instmixin yet.
::sefra::setrelation ::sefra::Slot instmixin ::sefra::Slot::Optimizer

# ---------------------------------------------------------------------
# Scoped creation: while a ScopedNew instance is an instmixin of every
# class, new makes its objects children of one object.

::sefra::Class create ::sefra::ScopedNew -superclass ::sefra::Class \
    -array set __defaults {withclass ::sefra::Object}
::sefra::ScopedNew instparametercmd withclass
::sefra::ScopedNew instparametercmd inobject
::sefra::ScopedNew instproc init {} {
    # The -childof given to new is replaced by the scope's object.
    ::sefra::my instproc new {args} {
        if {[lindex $args 0] eq "-childof"} {
            set args [lrange $args 2 end]
        }
        set scope [::sefra::self class]
        set object [$scope inobject]
        set withclass [$scope withclass]
        if {![::sefra::Object isobject $object]} {
            $withclass create $object
        }
        eval ::sefra::next [list -childof $object] $args
    }
}

# Without -object, the objects are created inside the receiver.
::sefra::Object instproc contains {
    {-withnew:boolean true} -object {-class ::sefra::Object} cmds
} {
    if {![info exists object]} {
        set object [::sefra::self]
    }
    if {![::sefra::Object isobject $object]} {
        $class create $object
        $object requireNamespace
    }
    if {$withnew} {
        set m [::sefra::ScopedNew new -volatile -inobject $object -withclass $class]
        ::sefra::Class instmixin add $m end
        namespace eval $object $cmds
        ::sefra::Class instmixin delete $m
    } else {
        namespace eval $object $cmds
    }
}
::sefra::Class instproc slots {cmds} {
    ::sefra::my contains -object [::sefra::self]::slot -- $cmds
}

# ---------------------------------------------------------------------
# The class method parameter declares attributes: each element of the
# list names one, optionally with a default.

::sefra::Class instproc parameter {arglist} {
    set slotContainer [::sefra::self]::slot
    if {![::sefra::Object isobject $slotContainer]} {
        ::sefra::Object create $slotContainer
    }
    foreach arg $arglist {
        set l [llength $arg]
        set name [lindex $arg 0]
        if {$l == 1} {
            ::sefra::Attribute create $slotContainer\::$name
        } elseif {$l == 2} {
            ::sefra::Attribute create $slotContainer\::$name -default [lindex $arg 1]
        } elseif {$l == 3 && [lindex $arg 1] eq "-default"} {
            ::sefra::Attribute create $slotContainer\::$name -default [lindex $arg 2]
        } else {
            set paramstring [string range $arg [expr {[string length $name] + 1}] end]
            if {[string match {[$\[]*} $paramstring]} {
                ::sefra::Attribute create $slotContainer\::$name -default $paramstring
                continue
            }
            puts stderr "deprecated parameter usage '$arg'; use '-slots {Attribute ...}' instead"
            set po ::sefra::Class::Parameter
            $po set name $name
            $po set cl [::sefra::self]
            eval [list $po configure] [lrange $arg 1 end]
            if {[$po exists extra] || [$po exists setter] ||
                [$po exists getter] || [$po exists access]} {
                foreach {v d} {extra "" defaultParam "" setter set
                               getter set access ::sefra::my} {
                    if {![$po exists $v]} {
                        $po set $v $d
                    }
                }
                # The settings are code fragments, spliced in as written.
                ::sefra::my instproc $name args [string map [list \
                    @ACCESS@ [$po set access] @GETTER@ [$po set getter] \
                    @SETTER@ [$po set setter] @EXTRA@ [$po set extra] \
                    @NAME@ [list $name] @DEFAULT@ [$po set defaultParam]] {
                    if {[llength $args] == 0} {
                        return [@ACCESS@ @GETTER@ @EXTRA@ @NAME@]
                    }
                    return [eval @ACCESS@ @SETTER@ @EXTRA@ @NAME@ $args @DEFAULT@]
                }]
                foreach v {extra defaultParam setter getter access} {
                    $po unset -nocomplain $v
                }
            } else {
                ::sefra::my instparametercmd $name
            }
        }
    }
    $slotContainer set __parameter $arglist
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
        # Every class rests on the root classes.
        if {[::sefra::self] in {::sefra::Object ::sefra::Class}} {
            return -code error "Can't move the root class [::sefra::self]"
        }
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

# ---------------------------------------------------------------------
# Commands whose definitions are embedded library scripts, evaluated on
# first use; each stub loads its script, which replaces the stub.
proc ::sefra::serialize args "::sefra::__library serialize\ntailcall ::sefra::serialize {*}\$args"
proc ::sefra::restore args "::sefra::__library serialize\ntailcall ::sefra::restore {*}\$args"
proc ::sefra::state args "::sefra::__library serialize\ntailcall ::sefra::state {*}\$args"
proc ::sefra::diagram args "::sefra::__library diagram\ntailcall ::sefra::diagram {*}\$args"

# An object's variables as a dict (OBJ state), or set from one
# (OBJ state set DICT); nothing is evaluated.
::sefra::Object instproc state args {
    ::sefra::state [::sefra::self] {*}$args
}
