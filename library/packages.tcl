# packages.tcl -- the last bootstrap script (evaluated after copy.tcl):
# index generation and loading, version strings, packages, and the
# commands of the library scripts that are evaluated on first use.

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
