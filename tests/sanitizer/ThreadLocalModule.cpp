// A library loaded at run time with a thread-local block of its own, as libLLVM is for Mesa: each
// thread's copy is allocated on its first use, through __tls_get_addr.
#include <cstddef>

namespace {
thread_local unsigned char block[24];
}  // namespace

extern "C" __attribute__((visibility("default"))) void* threadLocalBlock() {
    return block;
}
