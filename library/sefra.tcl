# sefra.tcl -- the script evaluated at the end of start-up.
#
# It runs once per interpreter, at global level, after every native
# command exists. Its three sections run in order: the method wiring that
# makes the native commands methods, the basic definitions with slots,
# attributes and parameters, and the utilities, copying and packages.
# A later definition replaces an earlier one of the same name.

# ---------------------------------------------------------------------
# Section 1: method wiring.

# ---------------------------------------------------------------------
# Section 2: basic definitions, slots, attributes and parameters.

# ---------------------------------------------------------------------
# Section 3: utilities, copying and packages.
