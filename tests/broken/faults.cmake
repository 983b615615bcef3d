# The faults of the broken plugins, each a BROKEN_FAULT_name in broken_plugin.cpp; read by
# their build (CMakeLists.txt beside this) and by the cross-build of the wine half.
# The _threaded ones do as their plain one after a second thread has come and gone, which makes
# the C library take its locks.
set(BROKEN_FAULTS null destructor callback illegal abort overflow exception spin flood arguments double_free
    double_free_threaded constructor constructor_threaded exit0 exit7 detach unload_destructor thread deadlock sleep
    divide vtable unknown)
