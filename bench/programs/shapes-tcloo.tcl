# Shapes: many small objects of five classes (depth three), polymorphic
# area and perimeter, a mixin that caches areas, and a report by class.

source [file join [file dirname [info script]] common.tcl]

oo::class create Shape {
    method area {} {return 0}
    method perimeter {} {return 0}
    method weight {} {
        expr {[my area] + [my perimeter]}
    }
}

oo::class create Circle {
    superclass Shape
    variable r
    constructor {radius} {
        set r $radius
    }
    method area {} {
        expr {3 * $r * $r}
    }
    method perimeter {} {
        expr {6 * $r}
    }
}

oo::class create Rect {
    superclass Shape
    variable w h
    constructor {width height} {
        set w $width
        set h $height
    }
    method area {} {
        expr {$w * $h}
    }
    method perimeter {} {
        expr {2 * ($w + $h)}
    }
}

oo::class create Square {
    superclass Rect
    constructor {side} {
        next $side $side
    }
}

oo::class create Triangle {
    superclass Shape
    variable base height
    constructor {b h} {
        set base $b
        set height $h
    }
    method area {} {
        expr {$base * $height / 2}
    }
    method perimeter {} {
        expr {$base + 2 * $height}
    }
}

# Areas are asked for often and never change once computed.
oo::class create AreaCache {
    variable cachedArea
    method area {} {
        if {![info exists cachedArea]} {
            set cachedArea [next]
        }
        return $cachedArea
    }
}
oo::define Shape mixin AreaCache

proc run {count} {
    set shapes {}
    for {set i 0} {$i < $count} {incr i} {
        switch [rnd 4] {
            0 {lappend shapes [Circle new [expr {1 + [rnd 9]}]]}
            1 {lappend shapes [Rect new [expr {1 + [rnd 9]}] [expr {1 + [rnd 9]}]]}
            2 {lappend shapes [Square new [expr {1 + [rnd 9]}]]}
            3 {lappend shapes [Triangle new [expr {2 * (1 + [rnd 5])}] [expr {1 + [rnd 9]}]]}
        }
    }
    for {set round 0} {$round < 3} {incr round} {
        set total 0
        foreach s $shapes {
            incr total [$s weight]
        }
    }
    foreach s $shapes {
        set class [info object class $s]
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
