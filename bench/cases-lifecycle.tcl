# Object life cycle: a class whose init sets one instance variable, one
# object made with new and destroyed at once.

case "object new + destroy, one variable set in init" {
    if {[info commands ::sefra::classes::sefra::Class::new] eq ""} {
        # The native methods are not wired by the bootstrap script yet.
        foreach root {Object Class} {
            foreach cmd [info commands ::sefra::${root}::instcmd::*] {
                rename $cmd ::sefra::classes::sefra::${root}::[namespace tail $cmd]
            }
        }
    }
    if {[info commands ::sefra::classes::sefra::Object::init] eq ""} {
        proc ::sefra::classes::sefra::Object::init args {}
    }
    ::sefra::Class create ::BenchLife
    if {[info commands ::sefra::classes::sefra::Object::set] ne ""} {
        proc ::sefra::classes::BenchLife::init {} {::sefra::my set x 1}
    } else {
        # Instance variables have not landed: init only calls a method.
        proc ::sefra::classes::BenchLife::init {} {::sefra::my noinit}
    }
    oo::class create ::BenchLifeOO {
        variable x
        constructor {} {set x 1}
    }
} {
    "Sefra new + destroy"  {[::BenchLife new] destroy}
    "TclOO new + destroy"  {[::BenchLifeOO new] destroy}
}
