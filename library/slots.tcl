# slots.tcl -- the bootstrap script of slots, attributes and parameters
# (evaluated after wiring.tcl): the legacy parameter protocol, slots and
# the slots of the root classes, attributes, scoped creation, and the
# class method parameter.

# The legacy parameter protocol. The parameter class keeps the settings of
# the parameter being declared in its own variables while the declaration's
# options run as its procs.
::sefra::setrelation ::sefra::Class::Parameter superclass ::sefra::Class

::sefra::Class::Parameter instproc mkParameter {obj name args} {
    if {[$obj exists $name]} {
        [$obj set $name] configure {*}$args
    } else {
        $obj set $name [[::sefra::self] new -childof $obj {*}$args]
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
    ::sefra::next -childof $slotContainer {*}$args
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

# The delete methods of Slot and InfoSlot take the same arguments; their
# switch -nocomplain changes nothing.
set deleteArguments {-nocomplain:switch obj prop value}
::sefra::Slot instproc delete $deleteArguments {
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
::sefra::InfoSlot instproc delete $deleteArguments {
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
unset deleteArguments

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

# Sets the attribute up on its domain: the default, or the traces that
# compute an initial or every value, check the type and run the change
# command; the set-up script runs at once in a per-object domain and is
# kept for each new instance of a class.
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
        ::sefra::next -childof $object {*}$args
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
# list names one, optionally with a default; the legacy forms go through
# the parameter class.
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
            $po configure {*}[lrange $arg 1 end]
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

