// The main thread's dynamic TLS block placed 16 bytes past a page boundary, where clang 14's
// runtime takes the allocator's chunk header before it for glibc's old TLS header and records a
// bogus range; the leak check at exit must still end cleanly (the build's defaults turn that
// guess off). The program fails on its own when it could not place the block there, so it never
// passes without having tried.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t kBlockBytes = 24;  // the module's thread-local block
constexpr std::uintptr_t kPageBytes = 4096;
constexpr std::uintptr_t kOldHeaderBytes = 16;  // where the runtime looks for glibc 2.19's header
constexpr int kMaxChunks = 100000;              // a size class's chunks meet a page edge far sooner

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dynamic_tls_exit_test MODULE\n");
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    auto* threadLocalBlock = reinterpret_cast<void* (*)()>(dlsym(module, "threadLocalBlock"));
    if (!threadLocalBlock) {
        std::fprintf(stderr, "%s has no threadLocalBlock\n", argv[1]);
        return 1;
    }
    // A chunk of the block's size on a page's 16th byte, freed just before the block's first use:
    // glibc's allocation of the block gets it back.
    std::vector<void*> held;
    held.reserve(kMaxChunks);
    void* parked = nullptr;
    while (!parked && held.size() < kMaxChunks) {
        void* chunk = std::malloc(kBlockBytes);
        if (reinterpret_cast<std::uintptr_t>(chunk) % kPageBytes == kOldHeaderBytes) {
            parked = chunk;
        } else {
            held.push_back(chunk);
        }
    }
    std::free(parked);
    void* block = threadLocalBlock();
    for (void* chunk : held) {
        std::free(chunk);
    }
    if (!parked || block != parked) {
        std::fprintf(stderr, "the TLS block is at %p, not on the parked chunk %p: nothing was tested\n",
                     block, parked);
        return 1;
    }
    std::printf("the TLS block is at %p; the leak check follows at exit\n", block);
    return 0;
}
