# Shapes: many small objects of five classes (depth three), polymorphic
# area and perimeter, a mixin that caches areas, and a report by class.

source [file join [file dirname [info script]] common.tcl]
loadSefra

Class create Shape -parameter {{label ""}}
Shape instproc area {} {return 0}
Shape instproc perimeter {} {return 0}
Shape instproc weight {} {
    expr {[my area] + [my perimeter]}
}

Class create Circle -superclass Shape -parameter {{r 1}}
Circle instproc area {} {
    my instvar r
    expr {3 * $r * $r}
}
Circle instproc perimeter {} {
    my instvar r
    expr {6 * $r}
}

Class create Rect -superclass Shape -parameter {{w 1} {h 1}}
Rect instproc area {} {
    my instvar w h
    expr {$w * $h}
}
Rect instproc perimeter {} {
    my instvar w h
    expr {2 * ($w + $h)}
}

Class create Square -superclass Rect
Square instproc side {s} {
    my w $s
    my h $s
}

Class create Triangle -superclass Shape -parameter {{base 1} {height 1}}
Triangle instproc area {} {
    my instvar base height
    expr {$base * $height / 2}
}
Triangle instproc perimeter {} {
    my instvar base height
    expr {$base + 2 * $height}
}

# Areas are asked for often and never change once computed.
Class create AreaCache
AreaCache instproc area {} {
    my instvar cachedArea
    if {![info exists cachedArea]} {
        set cachedArea [next]
    }
    return $cachedArea
}
Shape instmixin AreaCache

proc run {count} {
    set shapes {}
    for {set i 0} {$i < $count} {incr i} {
        switch [rnd 4] {
            0 {lappend shapes [Circle new -r [expr {1 + [rnd 9]}]]}
            1 {lappend shapes [Rect new -w [expr {1 + [rnd 9]}] -h [expr {1 + [rnd 9]}]]}
            2 {lappend shapes [Square new -side [expr {1 + [rnd 9]}]]}
            3 {lappend shapes [Triangle new -base [expr {2 * (1 + [rnd 5])}] -height [expr {1 + [rnd 9]}]]}
        }
    }
    for {set round 0} {$round < 3} {incr round} {
        set total 0
        foreach s $shapes {
            incr total [$s weight]
        }
    }
    foreach s $shapes {
        set class [$s info class]
        dict incr number $class
        dict incr areas $class [$s area]
    }
    foreach class [lsort [dict keys $number]] {
        puts "$class: [dict get $number $class] shapes, area [dict get $areas $class]"
    }
    puts "total weight: $total"
    foreach s $shapes {
        $s destroy
    }
}

timed {run [expr {5000 * $::size}]}
