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
