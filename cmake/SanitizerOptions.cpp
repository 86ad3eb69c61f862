// The sanitizer runtime's defaults for every program of a sanitizer build. ASAN_OPTIONS given at
// run time are read after these and win where they name the same option.
//
// intercept_tls_get_addr=0: clang 14's AddressSanitizer learns where a thread's dynamic TLS block
// lies by watching __tls_get_addr, and for a block that starts 16 bytes past a page boundary it
// takes the 16 bytes before it for the header that glibc 2.19 kept there. Since glibc 2.25 those
// bytes are the allocator's own chunk header, so the block's "start" becomes the number of the
// stack that allocated it (0x1118, say) and LeakSanitizer, scanning it at exit, dies in its tracer
// ("Tracer caught signal 11: addr=0x1118"). The main thread's block for libLLVM, which Mesa's
// llvmpipe loads, lands on such an address whenever the allocations before it happen to line it
// up: one place in 256, moved by a test's name, its folder's path or the order in which busy
// threads allocate. Every other block the runtime records with size 0 on this glibc, so the watch
// never scanned a real one: without it the leak check sees all that it saw before.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
