#include "secret-keeping.h"

#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <type_traits>

namespace {

// data() would detach a shared buffer and wipe only a fresh copy, so the buffer is written
// through constData(): it is heap memory, never declared const. Static data (literals) is
// read-only and never holds a typed password.
template <typename Value>
void wipe_buffer(Value& value) {
    if (!value.isEmpty() && !value.data_ptr()->ref.isStatic()) {
        using Unit = std::remove_const_t<std::remove_pointer_t<decltype(value.constData())>>;
        explicit_bzero(const_cast<Unit*>(value.constData()),
                       static_cast<size_t>(value.size()) * sizeof(Unit));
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
