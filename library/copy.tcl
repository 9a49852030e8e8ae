# copy.tcl -- the bootstrap script of copying and moving objects
# (evaluated after utilities.tcl).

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

# Makes the copy of every target in order: the object or class with its
# relations, assertions and interceptors, the namespace's variables and
# commands, forwarders and variable traces; then points the slots of a
# copied class at the copy.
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

