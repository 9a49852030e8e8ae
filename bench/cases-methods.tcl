# Methods written in Tcl and setters, each against its TclOO counterpart.

case "instproc, two arguments, instance variable through instvar" {
    ::sefra::Object instproc benchAdd {a b} {
        my instvar total
        set total [expr {$total + $a + $b}]
    }
    ::sefra::Class set total 0
    oo::class create ::BenchAdd {
        method add {a b} {
            my variable total
            set total [expr {$total + $a + $b}]
        }
        constructor {} {my variable total; set total 0}
    }
    set ::benchAdd [::BenchAdd new]
} {
    "Sefra instproc with instvar"        {::sefra::Class benchAdd 1 2}
    "TclOO method with my variable"      {$::benchAdd add 1 2}
}

case "per-object method, one argument" {
    ::sefra::Class proc benchPo {a} {return $a}
    oo::class create ::BenchPo
    set ::benchPo [::BenchPo new]
    oo::objdefine $::benchPo method po {a} {return $a}
} {
    "Sefra proc"                         {::sefra::Class benchPo 1}
    "TclOO per-object method"            {$::benchPo po 1}
}

case "setter, read" {
    ::sefra::Object instparametercmd benchP
    ::sefra::Class benchP 5
    oo::class create ::BenchP {
        method p {args} {
            my variable p
            if {[llength $args]} {set p [lindex $args 0]} else {set p}
        }
    }
    set ::benchP [::BenchP new]
    $::benchP p 5
} {
    "Sefra instparametercmd setter"      {::sefra::Class benchP}
    "TclOO accessor method"              {$::benchP p}
}

case "forwarder to a command" {
    proc ::benchFwdTarget {args} {return $args}
    ::sefra::Object instforward benchFwd ::benchFwdTarget
    oo::class create ::BenchFwd {forward f ::benchFwdTarget}
    set ::benchFwd [::BenchFwd new]
} {
    "Sefra instforward"                  {::sefra::Class benchFwd 1}
    "TclOO forward"                      {$::benchFwd f 1}
    "plain proc"                         {::benchFwdTarget 1}
}

case "forwarder with substitution (slot form)" {
    proc ::benchFwdTarget {args} {return $args}
    ::sefra::Object instforward benchSlot -default {get assign} ::benchFwdTarget %1 %self %proc
    oo::class create ::BenchSlot {
        method s {args} {::benchFwdTarget {*}[expr {[llength $args] ? {assign} : {get}}] [self] s {*}$args}
    }
    set ::benchSlot [::BenchSlot new]
} {
    "Sefra instforward %1 %self %proc"   {::sefra::Class benchSlot 1}
    "TclOO method building the call"     {$::benchSlot s 1}
}

case "forwarder with words and %self" {
    proc ::benchFwdTarget {args} {return $args}
    ::sefra::Object instforward benchWords ::benchFwdTarget record %self
    oo::class create ::BenchWords {
        method w {args} {::benchFwdTarget record [self] {*}$args}
    }
    set ::benchWords [::BenchWords new]
} {
    "Sefra instforward target word %self"  {::sefra::Class benchWords 1}
    "TclOO method building the call"       {$::benchWords w 1}
}
