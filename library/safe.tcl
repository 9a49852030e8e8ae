# safe.tcl --
#
# Evaluated at global level after the bootstrap script, in safe
# interpreters only. The methods whose work would reach outside the
# interpreter refuse with a message that says why; ::sefra::interp is not
# created at all (start-up leaves it out).

# The index generator writes the file "tclIndex" and changes the working
# directory of the process.
::sefra::config proc mkindex {meta dir args} {
    error "mkindex: index files cannot be written from a safe interpreter"
}

# A safe interpreter runs no code of its own when the process or its
# thread exits (its objects are only torn down then), so it cannot install
# an exit handler. ::sefra::finalize still runs __exitHandler on demand.
::sefra::Object proc setExitHandler {newbody} {
    error "setExitHandler: a safe interpreter runs no code at exit"
}
