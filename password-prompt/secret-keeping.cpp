#include "secret-keeping.h"

#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>

void disable_core_dumps() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty()) {
        // data() detaches a shared array first: then only our copy is wiped, never a neighbour's.
        explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    }
    bytes.clear();
}

void wipe(QString& text) {
    // A QString read from a QLineEdit shares the field's own buffer. data() would detach and
    // wipe a fresh copy, leaving the original intact, so the shared buffer is written through
    // constData(): it is heap memory that the field no longer shows. Literals (static data) are
    // read-only and never hold a typed password.
    if (!text.isEmpty() && !text.data_ptr()->ref.isStatic()) {
        auto* chars = const_cast<QChar*>(text.constData());
        explicit_bzero(chars, static_cast<size_t>(text.size()) * sizeof(QChar));
    }
    text.clear();
}
