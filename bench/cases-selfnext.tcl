# Method combination and calls on the current object, each against its
# TclOO counterpart.

case "next chain, three levels" {
    ::sefra::Class create ::BenchN1
    ::sefra::Class create ::BenchN2
    ::sefra::Class create ::BenchN3
    ::sefra::setrelation ::BenchN2 superclass ::BenchN1
    ::sefra::setrelation ::BenchN3 superclass ::BenchN2
    ::BenchN1 instproc m {} {return 1}
    ::BenchN2 instproc m {} {::sefra::next}
    ::BenchN3 instproc m {} {::sefra::next}
    ::BenchN3 create ::benchN
    oo::class create ::BenchOON1 {method m {} {return 1}}
    oo::class create ::BenchOON2 {superclass ::BenchOON1; method m {} {next}}
    oo::class create ::BenchOON3 {superclass ::BenchOON2; method m {} {next}}
    set ::benchOON [::BenchOON3 new]
} {
    "Sefra instproc, next, next"        {::benchN m}
    "TclOO method, next, next"          {$::benchOON m}
}

case "my calling a second method" {
    ::sefra::Class create ::BenchMy
    ::BenchMy instproc outer {} {::sefra::my inner}
    ::BenchMy instproc inner {} {return 1}
    ::BenchMy create ::benchMy
    oo::class create ::BenchOOMy {
        method outer {} {my inner}
        method inner {} {return 1}
    }
    set ::benchOOMy [::BenchOOMy new]
} {
    "Sefra my inner"                    {::benchMy outer}
    "TclOO my inner"                    {$::benchOOMy outer}
}
