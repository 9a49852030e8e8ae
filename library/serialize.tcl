# serialize.tcl -- writing objects and classes out as scripts, reading
# them back, and an object's variables as a dict.
#
# Evaluated on first use of ::sefra::serialize, ::sefra::restore or the
# method state; it replaces the stubs of the bootstrap script.
#
# A serialized script is a header line followed by one command per line,
# each a canonical Tcl list, so evaluating it calls the commands with the
# words as written and substitutes nothing. Everything is listed in
# sorted order, so the same state always gives the same bytes.

namespace eval ::sefra::serializer {
    variable header "# Sefra serialization 1"

    # The methods a serialized script calls on the objects it creates;
    # restore refuses every other command.
    variable methods [dict create]
    foreach m {
        array check filter forward instfilter instforward instinvar instmixin
        instparametercmd instproc invar mixin parameterclass parametercmd proc
        requireNamespace set superclass unset
    } {
        dict set methods $m 1
    }
    unset m
}

# Objects made by the package itself are never written out; objects made
# with new live in ::sefra too but belong to the application.
proc ::sefra::serializer::isSystem {name} {
    expr {[string match ::sefra::* $name] && ![string match ::sefra::__#* $name]}
}

# Whether the name or the name of a parent matches one of the patterns.
proc ::sefra::serializer::excluded {name patterns} {
    if {$patterns eq ""} {
        return 0
    }
    while {$name ne "" && $name ne "::"} {
        foreach p $patterns {
            if {[string match $p $name]} {
                return 1
            }
        }
        set name [namespace qualifiers $name]
    }
    return 0
}

# ::sefra::serialize ?-exclude patterns? ?-children? ?-classes? object...
# ::sefra::serialize ?-exclude patterns? -all
proc ::sefra::serialize {args} {
    set usage "wrong # args: should be \"::sefra::serialize ?-exclude patterns? ?-children? ?-classes? ?-all? object ...\""
    set exclude {}
    set children 0
    set classes 0
    set all 0
    while {[llength $args] > 0} {
        set opt [lindex $args 0]
        if {$opt eq "--"} {
            set args [lrange $args 1 end]
            break
        }
        if {![string match -* $opt]} {
            break
        }
        switch -- $opt {
            -exclude {
                if {[llength $args] < 2} {
                    return -code error $usage
                }
                set exclude [lindex $args 1]
                set args [lrange $args 2 end]
                continue
            }
            -children {set children 1}
            -classes {set classes 1}
            -all {set all 1}
            default {
                return -code error "bad option \"$opt\": must be -all, -children, -classes or -exclude"
            }
        }
        set args [lrange $args 1 end]
    }
    if {$all} {
        if {[llength $args] > 0} {
            return -code error "::sefra::serialize: -all takes no objects"
        }
        set args {}
        foreach o [::sefra::Object info instances -closure] {
            if {![::sefra::serializer::isSystem $o]} {
                lappend args $o
            }
        }
        set children 1
        set classes 1
    } elseif {[llength $args] == 0} {
        return -code error $usage
    }
    # Filters would intercept the introspection, and see it.
    set filters [::sefra::configure filter off]
    try {
        ::sefra::serializer::Writer $exclude $children $classes $args
    } finally {
        ::sefra::configure filter $filters
    }
}

# Collects the objects, orders them and writes the script.
proc ::sefra::serializer::Writer {exclude children classes roots} {
    variable header
    # The alias candidates are gathered once per serialization.
    variable candidates
    unset -nocomplain candidates
    # The set to write, as a dict name -> 1.
    set set [dict create]
    set todo {}
    foreach o $roots {
        if {![::sefra::Object isobject $o]} {
            return -code error "::sefra::serialize: \"$o\" is not an object"
        }
        set o [$o self]
        if {[isSystem $o]} {
            return -code error "::sefra::serialize: \"$o\" belongs to the system and is not serialized"
        }
        lappend todo $o
    }
    # Add what each object needs: the slots of a class always; children
    # with -children; the user classes it needs with -classes.
    for {set k 0} {$k < [llength $todo]} {incr k} {
        set o [lindex $todo $k]
        if {[dict exists $set $o] || [isSystem $o] || [excluded $o $exclude]} {
            continue
        }
        dict set set $o 1
        set isClass [::sefra::Object isclass $o]
        if {$children} {
            lappend todo {*}[$o info children]
        } elseif {$isClass && [::sefra::Object isobject ${o}::slot]} {
            lappend todo ${o}::slot {*}[${o}::slot info children]
        }
        if {$classes} {
            lappend todo [$o info class]
            foreach m [$o info mixin] {
                lappend todo $m
            }
            if {$isClass} {
                lappend todo {*}[$o info superclass] {*}[$o info instmixin]
                lappend todo [$o info parameterclass]
            }
        }
    }
    set order [Order $set]
    set out [list $header]
    # Method bodies may call self, my and next as imported into the
    # global namespace.
    set imports {}
    foreach c [namespace eval :: {namespace import}] {
        set origin [namespace origin ::$c]
        if {[string match ::sefra::* $origin] && [namespace tail $origin] eq $c} {
            lappend imports $origin
        }
    }
    if {$imports ne ""} {
        lappend out [list namespace import {*}[lsort $imports]]
    }
    set late {}
    set last {}
    set defaults [dict create]
    foreach o $order {
        WriteObject $o $set out late last defaults
    }
    lappend out {*}$late {*}$last
    return [join $out \n]\n
}

# The creation order: a class before its instances and subclasses, a
# parent before its children; otherwise by name, so that the order does
# not depend on the order in which the objects were made. A depth-first
# walk with a stack of its own, since hierarchies may be deep.
proc ::sefra::serializer::Order {set} {
    set order {}
    set state [dict create]
    foreach root [lsort [dict keys $set]] {
        if {[dict exists $state $root]} {
            continue
        }
        # Each frame: an object and the objects it needs still to visit.
        set stack [list [list $root [Needs $root $set]]]
        dict set state $root busy
        while {[llength $stack] > 0} {
            lassign [lindex $stack end] o needs
            if {[llength $needs] == 0} {
                set stack [lreplace $stack end end]
                dict set state $o done
                lappend order $o
                continue
            }
            set needs [lassign $needs n]
            lset stack end 1 $needs
            if {![dict exists $state $n]} {
                dict set state $n busy
                lappend stack [list $n [Needs $n $set]]
            } elseif {[dict get $state $n] eq "busy"} {
                return -code error "::sefra::serialize: cannot order \"$n\": it depends on itself through its class, superclasses or parent"
            }
        }
    }
    return $order
}

# What must be created before o, among the objects written.
proc ::sefra::serializer::Needs {o set} {
    set needs [list [$o info class]]
    if {[::sefra::Object isclass $o]} {
        lappend needs {*}[$o info superclass]
    }
    lappend needs [namespace qualifiers $o]
    set result {}
    foreach n [lsort -unique $needs] {
        if {[dict exists $set $n]} {
            lappend result $n
        }
    }
    return $result
}

# The argument list of a method as it was declared.
proc ::sefra::serializer::ArgList {o kind name} {
    if {$kind eq "inst"} {
        set nonpos [$o info instnonposargs $name]
        set names [$o info instargs $name]
        set defaultOpt instdefault
    } else {
        set nonpos [$o info nonposargs $name]
        set names [$o info args $name]
        set defaultOpt default
    }
    set result $nonpos
    foreach a $names {
        if {[$o info $defaultOpt $name $a d]} {
            lappend result [list $a $d]
        } else {
            lappend result $a
        }
    }
    return $result
}

# The commands that define the methods of o: kind "" for its own methods,
# "inst" for those a class gives its instances.
proc ::sefra::serializer::Methods {o kind outVar} {
    upvar 1 $outVar out
    if {$kind eq "inst"} {
        set procs [$o info instprocs]
        set forwards [$o info instforward]
        set setters [$o info instparametercmd]
        set all [$o info instcommands]
        set ns ::sefra::classes$o
    } else {
        if {![$o info hasNamespace]} {
            return
        }
        set procs [$o info procs]
        set forwards [$o info forward]
        set setters [$o info parametercmd]
        set all [$o info commands]
        set ns $o
    }
    foreach p [lsort $procs] {
        set cmd [list $o ${kind}proc $p [ArgList $o $kind $p] [$o info ${kind}body $p]]
        set pre [$o info ${kind}pre $p]
        set post [$o info ${kind}post $p]
        if {$pre ne "" || $post ne ""} {
            lappend cmd $pre $post
        }
        lappend out $cmd
    }
    foreach f [lsort $forwards] {
        lappend out [list $o ${kind}forward $f {*}[$o info ${kind}forward -definition $f]]
    }
    foreach s [lsort $setters] {
        lappend out [list $o ${kind}parametercmd $s]
    }
    # Whatever else lives there is an alias, or a child object.
    set known [dict create]
    foreach n [concat $procs $forwards $setters] {
        dict set known $n 1
    }
    foreach c [lsort $all] {
        if {[dict exists $known $c]} {
            continue
        }
        set full ${ns}::$c
        if {$kind eq "" && [::sefra::Object isobject $full]} {
            continue
        }
        set info [::sefra::__aliasinfo $full {*}[AliasCandidates]]
        if {$info eq ""} {
            return -code error "::sefra::serialize: cannot serialize the command \"$c\" of \"$o\": it is no method that can be written out"
        }
        lassign $info target objscope
        set cmd [list ::sefra::alias $o $c]
        if {$objscope} {
            lappend cmd -objscope
        }
        if {$kind eq "" && [::sefra::Object isclass $o]} {
            lappend cmd -per-object
        }
        lappend out [list {*}$cmd $target]
    }
}

# The commands that an alias without a record of its own may share:
# every command outside object and class namespaces, global ones first.
proc ::sefra::serializer::AliasCandidates {} {
    variable candidates
    if {![info exists candidates]} {
        set candidates [lsort [info commands ::*]]
        set queue [lsort [namespace children ::]]
        set more {}
        for {set k 0} {$k < [llength $queue]} {incr k} {
            set ns [lindex $queue $k]
            if {$ns eq "::sefra::classes"} {
                continue
            }
            if {![::sefra::Object isobject $ns]} {
                lappend more {*}[lsort [info commands ${ns}::*]]
            }
            lappend queue {*}[lsort [namespace children $ns]]
        }
        lappend candidates {*}$more
    }
    return $candidates
}

# The names of the variables that creation gives an instance of cl from
# the class defaults.
proc ::sefra::serializer::DefaultNames {cl defaultsVar} {
    upvar 1 $defaultsVar defaults
    if {![dict exists $defaults $cl]} {
        set names {}
        foreach c [concat [list $cl] [$cl info heritage]] {
            if {[$c array exists __defaults]} {
                lappend names {*}[$c array names __defaults]
            }
        }
        dict set defaults $cl [lsort -unique $names]
    }
    dict get $defaults $cl
}

# Appends to out the commands that make object o again: its creation,
# class relations, methods and variables; to late its interceptors and
# assertions, and to last its check options, which must come after every
# object exists.
proc ::sefra::serializer::WriteObject {o set outVar lateVar lastVar defaultsVar} {
    upvar 1 $outVar out $lateVar late $lastVar last $defaultsVar defaults
    set parent [namespace qualifiers $o]
    if {$parent ne "" && ![dict exists $set $parent]} {
        lappend out [list namespace eval $parent {}]
    }
    set cl [$o info class]
    lappend out [list $cl create $o -noinit]
    if {[$o info hasNamespace]} {
        lappend out [list $o requireNamespace]
    }
    set isClass [::sefra::Object isclass $o]
    if {$isClass} {
        set supers [$o info superclass]
        if {$supers ne "::sefra::Object"} {
            lappend out [list $o superclass $supers]
        }
        set pc [$o info parameterclass]
        if {$pc ne "::sefra::Class::Parameter"} {
            lappend out [list $o parameterclass $pc]
        }
        Methods $o inst out
    }
    Methods $o "" out
    set vars [lsort [$o info vars]]
    set have [dict create]
    foreach v $vars {
        dict set have $v 1
        if {[$o array exists $v]} {
            set elements {}
            foreach k [lsort [$o array names $v]] {
                lappend elements $k [$o set ${v}($k)]
            }
            lappend out [list $o array set $v $elements]
        } else {
            lappend out [list $o set $v [$o set $v]]
        }
    }
    # Creation sets the defaults; one the object no longer has goes again.
    foreach v [DefaultNames $cl defaults] {
        if {![dict exists $have $v]} {
            lappend out [list $o unset -nocomplain $v]
        }
    }
    # Interceptors and assertions refer to methods and classes that may
    # come later in the script; checks would test half-made objects.
    set relations {mixin {mixin -guards} filter {filter -guards} invar invar}
    if {$isClass} {
        set relations [concat {instmixin {instmixin -guards}
            instfilter {instfilter -guards} instinvar instinvar} $relations]
    }
    foreach {method query} $relations {
        set value [$o info {*}$query]
        if {$value ne ""} {
            lappend late [list $o $method $value]
        }
    }
    set c [$o info check]
    if {$c ne ""} {
        lappend last [list $o check $c]
    }
}

# ---------------------------------------------------------------------
# Restoring.

# ::sefra::restore script ?-into namespace?
proc ::sefra::restore {args} {
    set usage "wrong # args: should be \"::sefra::restore script ?-into namespace?\""
    if {[llength $args] == 1} {
        set into ""
    } elseif {[llength $args] == 3 && [lindex $args 1] eq "-into"} {
        set into [lindex $args 2]
        if {![string match ::* $into]} {
            set into [uplevel 1 [list namespace current]]::$into
        }
        # -into :: is the plain restore.
        set into [string trimright $into :]
    } else {
        return -code error $usage
    }
    # The filters that a script registers should not see it finish.
    set filters [::sefra::configure filter off]
    try {
        ::sefra::serializer::Reader [lindex $args 0] $into
    } finally {
        ::sefra::configure filter $filters
    }
}

# Whether a command reaches beyond its object: a variable or method name
# with a namespace in it, or an array or unset form serialize never writes.
proc ::sefra::serializer::BadWords {cmd} {
    set words [lassign $cmd - method]
    switch -- $method {
        set - proc - instproc - forward - instforward - parametercmd - instparametercmd {
            return [expr {[string first :: [lindex $words 0]] >= 0}]
        }
        array {
            return [expr {[llength $words] != 3 || [lindex $words 0] ne "set" ||
                          [string first :: [lindex $words 1]] >= 0}]
        }
        unset {
            return [expr {[llength $words] != 2 || [lindex $words 0] ne "-nocomplain" ||
                          [string first :: [lindex $words 1]] >= 0}]
        }
    }
    return 0
}

# Maps a name of the script into the target namespace.
proc ::sefra::serializer::MapName {name into} {
    if {$into eq ""} {
        return $name
    }
    return $into$name
}

# Maps the class names of an interceptor or superclass list.
proc ::sefra::serializer::MapList {list created into} {
    set result {}
    foreach e $list {
        set n [lindex $e 0]
        if {[dict exists $created $n]} {
            set e [lreplace $e 0 0 [MapName $n $into]]
        }
        lappend result $e
    }
    return $result
}

# A value that consists only of names of restored objects names them.
proc ::sefra::serializer::MapValue {value created into} {
    if {$into eq "" || $value eq ""} {
        return $value
    }
    if {[dict exists $created $value]} {
        return [MapName $value $into]
    }
    if {[catch {llength $value}]} {
        return $value
    }
    set result {}
    foreach e $value {
        if {![dict exists $created $e]} {
            return $value
        }
        lappend result [MapName $e $into]
    }
    if {[llength $value] == 1 && $value eq [lindex $value 0]} {
        return [lindex $result 0]
    }
    return $result
}

# Restores a serialized script into the namespace into (empty: as
# written). A first pass checks every command and runs nothing; the second
# runs them with the names mapped, and on an error destroys what it made.
# Returns the objects made.
proc ::sefra::serializer::Reader {script into} {
    variable header
    variable methods
    set fail {apply {{line message} {
        return -code error -errorcode {SEFRA RESTORE} "::sefra::restore: line $line: $message"
    }}}
    if {![info complete $script]} {
        return -code error -errorcode {SEFRA RESTORE} "::sefra::restore: the script is incomplete"
    }
    set lines [split $script \n]
    if {[lindex $lines 0] ne $header} {
        return -code error -errorcode {SEFRA RESTORE} "::sefra::restore: not a serialized script: the first line must be \"$header\""
    }
    if {$into ne "" && ![namespace exists $into]} {
        return -code error -errorcode {SEFRA RESTORE} "::sefra::restore: namespace \"$into\" does not exist"
    }
    # First pass: every command must be one that serialize writes, and
    # nothing it creates may exist yet. Nothing has run so far.
    set commands {}
    set created [dict create]
    set classes [dict create]
    set lineNo 1
    set text ""
    set start 0
    foreach line [lrange $lines 1 end] {
        incr lineNo
        if {$text eq ""} {
            set start $lineNo
        }
        append text $line
        if {![info complete $text]} {
            append text \n
            continue
        }
        set cmd $text
        set text ""
        set c0 [string index $cmd 0]
        if {[string is space $c0]} {
            set c0 [string index [string trimleft $cmd] 0]
        }
        if {$c0 eq "" || $c0 eq "#"} {
            continue
        }
        if {[catch {llength $cmd}]} {
            {*}$fail $start "not a list of words"
        }
        set target [lindex $cmd 0]
        set method [lindex $cmd 1]
        if {$target eq "namespace" && $method eq "import"} {
            foreach c [lrange $cmd 2 end] {
                if {![string match ::sefra::* $c] || [string match *::*::* [string range $c 9 end]]} {
                    {*}$fail $start "only commands of ::sefra may be imported"
                }
            }
        } elseif {$target eq "namespace"} {
            if {[llength $cmd] != 4 || $method ne "eval" || [lindex $cmd 3] ne ""} {
                {*}$fail $start "only \"namespace eval name {}\" may create a namespace"
            }
        } elseif {$method eq "create"} {
            lassign $cmd cl - name opt
            if {[llength $cmd] != 4 || $opt ne "-noinit" || ![string match ::* $name]} {
                {*}$fail $start "objects are created as \"class create ::name -noinit\""
            }
            if {[dict exists $created $name]} {
                {*}$fail $start "\"$name\" is created twice"
            }
            set mapped $into$name
            if {[namespace which -command $mapped] ne ""} {
                {*}$fail $start "\"$mapped\" exists already"
            }
            if {![dict exists $created $cl] && ![dict exists $classes $cl]} {
                if {![::sefra::Object isclass $cl]} {
                    {*}$fail $start "\"$cl\" is not a class"
                }
                dict set classes $cl 1
            }
            dict set created $name 1
        } elseif {$target eq "::sefra::alias"} {
            if {![dict exists $created $method]} {
                {*}$fail $start "an alias may only be defined on an object the script creates"
            }
            if {[string first :: [lindex $cmd 2]] >= 0} {
                {*}$fail $start "\"::sefra::alias\" may only name the object's own methods"
            }
        } elseif {![dict exists $created $target]} {
            {*}$fail $start "\"$target\" is not an object the script creates"
        } elseif {![dict exists $methods $method]} {
            {*}$fail $start "the method \"$method\" is not one a serialized script calls"
        } elseif {$method eq "set" ? [string first :: [lindex $cmd 2]] >= 0 : [BadWords $cmd]} {
            {*}$fail $start "\"[lindex $cmd 1]\" may only name the object's own variables and methods"
        }
        lappend commands $start $cmd
    }
    # Second pass: run the commands with the names mapped; an error undoes
    # everything made so far.
    set made {}
    set madeNs {}
    try {
        foreach {line cmd} $commands {
            set target [lindex $cmd 0]
            set method [lindex $cmd 1]
            if {$target eq "namespace" && $method eq "import"} {
                # Into the global namespace, where method bodies find
                # them; names that exist there already are left alone.
                foreach c [lrange $cmd 2 end] {
                    if {[info commands ::[namespace tail $c]] eq ""} {
                        namespace eval :: [list namespace import $c]
                    }
                }
                continue
            }
            if {$target eq "namespace"} {
                set ns [MapName [lindex $cmd 2] $into]
                if {![namespace exists $ns]} {
                    namespace eval $ns {}
                    lappend madeNs $ns
                }
                continue
            }
            if {$method eq "create"} {
                if {$into ne ""} {
                    set cmd [list [MapList [list [lindex $cmd 0]] $created $into] create \
                                 [MapName [lindex $cmd 2] $into] -noinit]
                }
                lappend made [lindex $cmd 2]
            } elseif {$into eq ""} {
                # Nothing to map.
            } elseif {$target eq "::sefra::alias"} {
                set cmd [lreplace $cmd 1 1 [MapName $method $into]]
            } else {
                set cmd [lreplace $cmd 0 0 [MapName $target $into]]
                switch -- $method {
                    superclass - mixin - instmixin - parameterclass {
                        set cmd [lreplace $cmd 2 2 [MapList [lindex $cmd 2] $created $into]]
                    }
                    set {
                        set cmd [lreplace $cmd 3 3 [MapValue [lindex $cmd 3] $created $into]]
                    }
                    array {
                        set elements {}
                        foreach {k v} [lindex $cmd 4] {
                            lappend elements $k [MapValue $v $created $into]
                        }
                        set cmd [lreplace $cmd 4 4 $elements]
                    }
                }
            }
            # A list without a string form is called word by word, not
            # parsed again.
            if {[catch {uplevel #0 [lrange $cmd 0 end]} message]} {
                throw {SEFRA RESTORE} "::sefra::restore: line $line: $message"
            }
        }
    } on error {message options} {
        foreach o [lreverse $made] {
            if {[::sefra::Object isobject $o]} {
                catch {$o destroy}
            }
        }
        foreach ns [lreverse $madeNs] {
            catch {namespace delete $ns}
        }
        return -options $options $message
    }
    return $made
}

# ---------------------------------------------------------------------
# An object's variables as a dict: scalars by name, array elements as
# name(key). Reading and writing them evaluates nothing of the data.

proc ::sefra::state {obj args} {
    if {[llength $args] == 0} {
        return [::sefra::serializer::GetState $obj]
    }
    if {[llength $args] == 2 && [lindex $args 0] eq "set"} {
        return [::sefra::serializer::SetState $obj [lindex $args 1]]
    }
    return -code error "wrong # args: should be \"$obj state ?set dict?\""
}

proc ::sefra::serializer::GetState {obj} {
    set result [dict create]
    foreach v [lsort [$obj info vars]] {
        if {[$obj array exists $v]} {
            foreach k [lsort [$obj array names $v]] {
                dict set result ${v}($k) [$obj set ${v}($k)]
            }
        } else {
            dict set result $v [$obj set $v]
        }
    }
    return $result
}

# OBJ state set DICT: checks every name of the dict first, then sets the
# variables; when a trace refuses a value, every variable set so far is
# put back.
proc ::sefra::serializer::SetState {obj dict} {
    if {[catch {dict size $dict}]} {
        return -code error "$obj state set: expected a dict of variable names and values"
    }
    # Check every name first, so that a bad one changes nothing.
    set kinds [dict create]
    dict for {key value} $dict {
        if {[regexp {^([^()]+)\((.*)\)$} $key -> name element]} {
            set kind array
        } elseif {[string first ( $key] >= 0 || [string first ) $key] >= 0} {
            return -code error "$obj state set: bad variable name \"$key\""
        } else {
            set name $key
            set kind scalar
        }
        if {$name eq "" || [string first :: $name] >= 0} {
            return -code error "$obj state set: bad variable name \"$key\": names are simple"
        }
        if {[dict exists $kinds $name] && [dict get $kinds $name] ne $kind} {
            return -code error "$obj state set: \"$name\" is given both as a scalar and as an array"
        }
        dict set kinds $name $kind
        if {[$obj exists $name] || [$obj array exists $name]} {
            set isArray [$obj array exists $name]
            if {$isArray && $kind eq "scalar"} {
                return -code error "$obj state set: can't set \"$key\": variable is array"
            }
            if {!$isArray && $kind eq "array"} {
                return -code error "$obj state set: can't set \"$key\": variable isn't array"
            }
        }
    }
    # Traces of the object (type checks of attributes) may still refuse a
    # value: then every variable is put back as it was.
    set saved {}
    dict for {key value} $dict {
        if {[$obj exists $key]} {
            lappend saved $key 1 [$obj set $key]
        } else {
            lappend saved $key 0 {}
        }
        if {[catch {$obj set $key $value} message]} {
            set triples {}
            foreach {k had old} $saved {
                set triples [linsert $triples 0 [list $k $had $old]]
            }
            foreach t $triples {
                lassign $t k had old
                if {$had} {
                    catch {$obj set $k $old}
                } else {
                    catch {$obj unset -nocomplain $k}
                }
            }
            return -code error "$obj state set: $message"
        }
    }
    return
}
