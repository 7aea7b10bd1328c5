#include "freed-block-watch.h"

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <utility>

namespace {

std::atomic<const std::vector<std::string>*> watched{nullptr};
std::atomic<int> matched{0};

}  // namespace

#ifndef __SANITIZE_ADDRESS__

// The C library's own free, under the name it exports for programs that replace free().
extern "C" void __libc_free(void* block);

// Replaces free() for the whole test program, the toolkit's libraries included: they call it
// through the dynamic linker, which finds the program's definition first. It allocates nothing.
extern "C" void free(void* block) noexcept {
    const std::vector<std::string>* needles = watched.load();
    if (block != nullptr && needles != nullptr) {
        const size_t size = malloc_usable_size(block);
        for (const std::string& needle : *needles) {
            if (memmem(block, size, needle.data(), needle.size()) != nullptr) {
                ++matched;
                break;
            }
        }
    }
    __libc_free(block);
}

bool FreedBlockWatch::available() {
    return true;
}

#else

bool FreedBlockWatch::available() {
    return false;
}

#endif

FreedBlockWatch::FreedBlockWatch(std::vector<std::string> needles) : needles_(std::move(needles)) {
    matched = 0;
    watched = &needles_;
}

FreedBlockWatch::~FreedBlockWatch() {
    watched = nullptr;
}

int FreedBlockWatch::matches() const {
    return matched;
}
