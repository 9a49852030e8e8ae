# diagram.tcl -- class and object diagrams of the running interpreter,
# written as Graphviz DOT from introspection.
#
# Evaluated on first use of ::sefra::diagram; it replaces the stub of the
# bootstrap script. Every listing is sorted and nodes are numbered in
# name order, so the same program gives the same text.

namespace eval ::sefra::diagrammer {
    variable usage "::sefra::diagram ?-classes pattern? ?-objects pattern? ?-methods? ?-for object? ?-format dot|svg|png? ?-file name?"
}

# ::sefra::diagram ?option value ...?
proc ::sefra::diagram {args} {
    variable ::sefra::diagrammer::usage
    set classes *
    set objects ""
    set methods 0
    set for ""
    set format dot
    set file ""
    while {[llength $args] > 0} {
        set args [lassign $args opt]
        if {$opt eq "-methods"} {
            set methods 1
            continue
        }
        if {$opt ni {-classes -objects -for -format -file}} {
            return -code error "bad option \"$opt\": must be -classes, -file, -for, -format, -methods or -objects"
        }
        if {[llength $args] == 0} {
            return -code error "wrong # args: should be \"$usage\""
        }
        set args [lassign $args value]
        set [string range $opt 1 end] $value
    }
    if {$format ni {dot svg png}} {
        return -code error "bad format \"$format\": must be dot, svg or png"
    }
    if {$for ne "" && ![::sefra::Object isobject $for]} {
        return -code error "::sefra::diagram: \"$for\" is not an object"
    }
    if {$format ne "dot"} {
        set dot [auto_execok dot]
        if {$dot eq ""} {
            return -code error "::sefra::diagram: -format $format needs the program \"dot\" of Graphviz; install the package graphviz (on Debian: apt-get install graphviz)"
        }
    }
    # Filters would intercept the introspection.
    set filters [::sefra::configure filter off]
    try {
        if {$for ne ""} {
            set for [$for self]
        }
        set text [::sefra::diagrammer::Graph $classes $objects $methods $for]
    } finally {
        ::sefra::configure filter $filters
    }
    if {$format eq "dot"} {
        if {$file eq ""} {
            return $text
        }
        set f [open $file w]
        fconfigure $f -encoding utf-8
        try {
            puts -nonewline $f $text
        } finally {
            close $f
        }
        return
    }
    ::sefra::diagrammer::Render $dot $format $text $file
}

# Runs dot on the text; writes the file, or returns the picture.
proc ::sefra::diagrammer::Render {dot format text file} {
    set in [file tempfile inName]
    fconfigure $in -encoding utf-8
    puts -nonewline $in $text
    close $in
    if {$file eq ""} {
        set out [file tempfile outName]
        close $out
    } else {
        set outName $file
    }
    try {
        exec {*}$dot -T$format -o $outName $inName
        if {$file ne ""} {
            return
        }
        set f [open $outName rb]
        if {$format eq "svg"} {
            fconfigure $f -encoding utf-8 -translation auto
        }
        try {
            return [read $f]
        } finally {
            close $f
        }
    } on error {message} {
        return -code error "::sefra::diagram: dot failed: $message"
    } finally {
        file delete $inName
        if {$file eq ""} {
            file delete $outName
        }
    }
}

proc ::sefra::diagrammer::isSystem {name} {
    expr {[string match ::sefra::* $name] && ![string match ::sefra::__#* $name]}
}

proc ::sefra::diagrammer::Matches {pattern name} {
    if {[string match $pattern $name]} {
        return 1
    }
    expr {![string match ::* $pattern] && [string match ::$pattern $name]}
}

# Text for an HTML-like label.
proc ::sefra::diagrammer::Html {text} {
    string map {& &amp; < &lt; > &gt; \" &quot; \n &#10; \r &#13;} $text
}

# Lines of one table cell, each aligned left; no lines, no cell.
proc ::sefra::diagrammer::Cell {lines} {
    if {$lines eq ""} {
        return ""
    }
    set cell ""
    foreach line $lines {
        append cell $line {<br align="left"/>}
    }
    return "<tr><td align=\"left\" balign=\"left\">$cell</td></tr>"
}

proc ::sefra::diagrammer::GuardText {entry} {
    if {[llength $entry] == 3 && [lindex $entry 1] eq "-guard"} {
        return "[Html [lindex $entry 0]] <i>if</i> [Html [lindex $entry 2]]"
    }
    Html $entry
}

# The dot text of the diagram: chooses the classes and objects, collects
# the edges between them (superclass, metaclass, class, mixins), numbers
# the nodes and writes nodes and edges in sorted order.
proc ::sefra::diagrammer::Graph {classPattern objectPattern methods for} {
    # The chosen classes and objects; the classes they point to but that
    # were not chosen are drawn plain, so that every edge has its ends.
    set classes {}
    set objects {}
    # The package's own classes and objects only when a pattern names
    # them explicitly.
    set systemClasses [string match ::sefra::* $classPattern]
    set systemObjects [string match ::sefra::* $objectPattern]
    foreach o [lsort -unique [::sefra::Object info instances -closure]] {
        if {[::sefra::Object isclass $o]} {
            if {[Matches $classPattern $o] && ($systemClasses || ![isSystem $o])} {
                lappend classes $o
            }
        } elseif {$o eq $for || ($objectPattern ne "" && [Matches $objectPattern $o] &&
                                 ($systemObjects || ![isSystem $o]) && ![IsSlot $o])} {
            lappend objects $o
        }
    }
    if {$for ne "" && $for ni $objects && ![::sefra::Object isclass $for]} {
        lappend objects $for
    }
    set chosen [dict create]
    foreach c $classes {
        dict set chosen $c 1
    }
    set edges {}
    set plain [dict create]
    foreach c $classes {
        foreach s [$c info superclass] {
            if {$s ne "::sefra::Object" || [dict exists $chosen $s]} {
                lappend edges [list $c $s superclass ""]
            }
        }
        set meta [$c info class]
        if {$meta ne "::sefra::Class" || [dict exists $chosen $meta]} {
            lappend edges [list $c $meta metaclass ""]
        }
        foreach m [$c info instmixin -guards] {
            lappend edges [list $c [lindex $m 0] instmixin $m]
        }
    }
    foreach o $objects {
        lappend edges [list $o [$o info class] class ""]
        foreach m [$o info mixin -guards] {
            lappend edges [list $o [lindex $m 0] mixin $m]
        }
    }
    foreach e $edges {
        set to [lindex $e 1]
        if {![dict exists $chosen $to]} {
            dict set plain $to 1
        }
    }
    # Node names by sorted name: c1, c2 ... for classes, o1 ... for objects.
    set ids [dict create]
    set n 0
    foreach c [lsort -unique [concat $classes [dict keys $plain]]] {
        dict set ids $c c[incr n]
    }
    set n 0
    foreach o [lsort $objects] {
        dict set ids $o o[incr n]
    }
    if {$for ne ""} {
        set forInfo [ForInfo $for]
    } else {
        set forInfo {}
    }
    set out {}
    lappend out "digraph sefra \{"
    lappend out {    graph [rankdir=BT, fontname="Helvetica", fontsize=10];}
    lappend out {    node [shape=plaintext, fontname="Helvetica", fontsize=10];}
    lappend out {    edge [fontname="Helvetica", fontsize=9];}
    foreach c [lsort -unique [concat $classes [dict keys $plain]]] {
        if {[dict exists $chosen $c]} {
            lappend out "    [dict get $ids $c] \[label=<[ClassLabel $c $methods $for $forInfo]>\];"
        } else {
            lappend out "    [dict get $ids $c] \[label=<<table border=\"0\" cellborder=\"1\" cellspacing=\"0\" cellpadding=\"4\" color=\"#888888\"><tr><td bgcolor=\"#eeeeee\"><i>[Html $c]</i></td></tr></table>>\];"
        }
    }
    foreach o [lsort $objects] {
        lappend out "    [dict get $ids $o] \[label=<[ObjectLabel $o $methods $for $forInfo]>\];"
    }
    foreach e [lsort -unique $edges] {
        lassign $e from to kind entry
        set attrs [dict get {
            superclass {arrowhead=empty}
            metaclass {style=dotted, arrowhead=open, label=<metaclass>}
            class {style=dashed, arrowhead=open, color="#555555"}
            instmixin {style=dashed, arrowhead=vee, color="#b05000", fontcolor="#b05000"}
            mixin {style=dashed, arrowhead=vee, color="#b05000", fontcolor="#b05000"}
        } $kind]
        if {$kind in {instmixin mixin}} {
            if {[llength $entry] == 3} {
                append attrs ", label=<$kind<br/><i>if</i> [Html [lindex $entry 2]]>"
            } else {
                append attrs ", label=<$kind>"
            }
        }
        lappend out "    [dict get $ids $from] -> [dict get $ids $to] \[$attrs\];"
    }
    lappend out "\}"
    return [join $out \n]\n
}

# A slot container of a class, or a slot in one.
proc ::sefra::diagrammer::IsSlot {o} {
    set parent [namespace qualifiers $o]
    if {[namespace tail $o] eq "slot" && [::sefra::Object isclass $parent]} {
        return 1
    }
    expr {[namespace tail $parent] eq "slot" && [::sefra::Object isclass [namespace qualifiers $parent]]}
}

# What a call on the chosen object passes through: its filters in order
# (each {owner kind name}) and its precedence order.
proc ::sefra::diagrammer::ForInfo {for} {
    dict create filters [$for info filter -order] precedence [$for info precedence]
}

# Where a call of the method on the chosen object goes, said in the box
# of class c that defines it.
proc ::sefra::diagrammer::CallNote {c m for forInfo} {
    set precedence [dict get $forInfo precedence]
    if {$c ni $precedence} {
        return ""
    }
    set target [$for procsearch $m]
    set owner [lindex $target 0]
    set note "[Html $for] &#8594; "
    set filters [dict get $forInfo filters]
    if {$filters ne ""} {
        append note "filters " [Html [join [lmap f $filters {lindex $f 2}] ", "]] ", then "
    }
    if {$owner eq $c} {
        append note "here"
    } elseif {$owner eq $for} {
        append note "its own method"
    } elseif {$owner in [$for info mixin -order]} {
        append note "mixin " [Html $owner]
    } else {
        append note [Html $owner]
    }
    return "<font color=\"#b05000\"><i>$note</i></font>"
}

# The arguments of a method: kind "inst" for an instance method of a
# class, "" for a method of the object itself.
proc ::sefra::diagrammer::ArgText {o m kind} {
    set words [$o info ${kind}nonposargs $m]
    lappend words {*}[$o info ${kind}args $m]
    Html [join $words " "]
}

# The listing of o's methods of one kind (as for ArgText), sorted:
# forwarders with their targets, procedures with their arguments. With
# for, a method's call note follows it.
proc ::sefra::diagrammer::MethodLines {o kind {for ""} {forInfo ""}} {
    set lines {}
    set forwards [lsort [$o info ${kind}forward]]
    foreach m [lsort [concat [$o info ${kind}procs] $forwards]] {
        if {$m in $forwards} {
            set line "[Html $m] &#8594; [Html [$o info ${kind}forward -definition $m]]"
        } else {
            set line "[Html $m] [ArgText $o $m $kind]"
        }
        lappend lines [string trimright $line]
        if {$for ne ""} {
            set note [CallNote $o $m $for $forInfo]
            if {$note ne ""} {
                lappend lines "&#160;&#160;$note"
            }
        }
    }
    return $lines
}

# A node's label: a table of rows.
proc ::sefra::diagrammer::Table {rows} {
    return "<table border=\"0\" cellborder=\"1\" cellspacing=\"0\" cellpadding=\"4\">$rows</table>"
}

# The HTML label of a chosen class: its name (marked when it is a
# metaclass), its filters, and with methods its parameters
# and setters, instance methods (with the call note of -for) and class
# methods.
proc ::sefra::diagrammer::ClassLabel {c methods for forInfo} {
    set head "<b>[Html $c]</b>"
    set colour "#dde8f5"
    if {[$c ismetaclass]} {
        append head "<br/>&#171;metaclass&#187;"
        set colour "#f5e6c8"
    }
    set rows "<tr><td bgcolor=\"$colour\">$head</td></tr>"
    set lines {}
    foreach f [$c info instfilter -guards] {
        lappend lines "instfilter [GuardText $f]"
    }
    foreach f [$c info filter -guards] {
        lappend lines "filter [GuardText $f]"
    }
    append rows [Cell $lines]
    if {$methods} {
        set lines {}
        set params [$c info parameter]
        set paramNames {}
        foreach p $params {
            lappend paramNames [lindex $p 0]
            if {[llength $p] > 1} {
                lappend lines "[Html [lindex $p 0]] = [Html [lrange $p 1 end]]"
            } else {
                lappend lines [Html $p]
            }
        }
        foreach s [lsort [$c info instparametercmd]] {
            if {$s ni $paramNames} {
                lappend lines "[Html $s] <i>(setter)</i>"
            }
        }
        append rows [Cell $lines]
        set lines [MethodLines $c inst $for $forInfo]
        # The class's own methods, underlined as class-level methods are.
        foreach m [lsort [$c info procs]] {
            lappend lines [string trimright "<u>[Html $m]</u> [ArgText $c $m ""]"]
        }
        append rows [Cell $lines]
    }
    Table $rows
}

# The HTML label of a chosen object: its name, its filters (with the
# filter and precedence order of the -for object), and with methods its
# own methods.
proc ::sefra::diagrammer::ObjectLabel {o methods for forInfo} {
    set rows "<tr><td bgcolor=\"#e8f5dd\"><u>[Html $o]</u></td></tr>"
    set lines {}
    foreach f [$o info filter -guards] {
        lappend lines "filter [GuardText $f]"
    }
    if {$o eq $for} {
        set filters [dict get $forInfo filters]
        if {$filters ne ""} {
            lappend lines "<i>filters first:</i> [Html [join [lmap f $filters {lindex $f 2}] ", "]]"
        }
        lappend lines "<i>precedence:</i> [Html [join [dict get $forInfo precedence] " "]]"
    }
    append rows [Cell $lines]
    if {$methods} {
        append rows [Cell [MethodLines $o ""]]
    }
    Table $rows
}
