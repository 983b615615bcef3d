# The faults of the broken plugins, each a BROKEN_FAULT_name in broken_plugin.cpp; read by
# their build (CMakeLists.txt beside this) and by the cross-build of the wine half.
set(BROKEN_FAULTS null destructor callback illegal abort overflow exception spin flood arguments)
