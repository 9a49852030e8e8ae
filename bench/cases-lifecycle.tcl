# Object life cycle: a class whose init sets one instance variable, one
# object made with new and destroyed at once.

case "object new + destroy, one variable set in init" {
    ::sefra::Class create ::BenchLife
    ::BenchLife instproc init {} {::sefra::my set x 1}
    oo::class create ::BenchLifeOO {
        variable x
        constructor {} {set x 1}
    }
} {
    "Sefra new + destroy"  {[::BenchLife new] destroy}
    "TclOO new + destroy"  {[::BenchLifeOO new] destroy}
}

# Creation arguments as option calls of two setters.
case "object create with -x 1 -y 2 + destroy" {
    ::sefra::Class create ::BenchOpt
    ::BenchOpt instparametercmd x
    ::BenchOpt instparametercmd y
    oo::class create ::BenchOptOO {
        variable x y
        constructor {args} {
            foreach {option value} $args {set [string range $option 1 end] $value}
        }
    }
} {
    "Sefra create -x 1 -y 2 + destroy"  {[::BenchOpt create ::benchOpt -x 1 -y 2] destroy}
    "TclOO create with args + destroy"  {[::BenchOptOO create ::benchOptOO -x 1 -y 2] destroy}
}
