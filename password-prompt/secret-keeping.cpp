#include "secret-keeping.h"

#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <atomic>
#include <cstddef>
#include <type_traits>

namespace {

// Written by the main thread, read by a handler that interrupts it; lock-free atomics are
// async-signal-safe. A slot's size is set before its start and its start cleared first.
struct Reach {
    std::atomic<unsigned char*> start{nullptr};
    std::atomic<size_t> size{0};
};
static_assert(std::atomic<unsigned char*>::is_always_lock_free &&
                  std::atomic<size_t>::is_always_lock_free,
              "read from a signal handler");
Reach in_reach[4];

template <typename Value>
unsigned char* start_of(const Value& value) {
    return reinterpret_cast<unsigned char*>(
        const_cast<std::remove_const_t<std::remove_pointer_t<decltype(value.constData())>>*>(
            value.constData()));
}

template <typename Value>
bool writable(const Value& value) {
    // data_ptr() only reads here; Qt 5 offers it on non-const values alone.
    return !value.isEmpty() && !const_cast<Value&>(value).data_ptr()->ref.isStatic();
}

template <typename Value>
void keep(const Value& value) {
    if (!writable(value)) {
        return;
    }
    for (Reach& slot : in_reach) {
        if (slot.start.load() == nullptr) {
            slot.size.store(static_cast<size_t>(value.size()) * sizeof(*value.constData()));
            slot.start.store(start_of(value));
            return;
        }
    }
}

void drop(const unsigned char* start) {
    for (Reach& slot : in_reach) {
        if (slot.start.load() == start) {
            slot.start.store(nullptr);
        }
    }
}

// data() would detach a shared buffer and wipe only a fresh copy, so the buffer is written
// through constData(): it is heap memory, never declared const. Static data (literals) is
// read-only and never holds a typed password.
template <typename Value>
void wipe_buffer(Value& value) {
    if (writable(value)) {
        // Out of reach only once wiped, and before the buffer goes back to the heap.
        explicit_bzero(start_of(value),
                       static_cast<size_t>(value.size()) * sizeof(*value.constData()));
        drop(start_of(value));
    }
    value.clear();
}

}  // namespace

void disable_core_dumps() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void wipe(QByteArray& bytes) {
    wipe_buffer(bytes);
}

void wipe(QString& text) {
    wipe_buffer(text);
}

void keep_in_reach(const QByteArray& bytes) {
    keep(bytes);
}

void keep_in_reach(const QString& text) {
    keep(text);
}

void wipe_secrets_in_reach() {
    for (Reach& slot : in_reach) {
        // Byte by byte through a volatile pointer: no library call, and none left out.
        volatile unsigned char* start = slot.start.load();
        if (start != nullptr) {
            for (size_t i = 0, size = slot.size.load(); i < size; ++i) {
                start[i] = 0;
            }
        }
    }
}
