#include "answer-record.h"

#include <QByteArray>

#include <unistd.h>
#include <cerrno>

#include "secret-keeping.h"

namespace {

// Straight to the descriptor rather than through stdio, whose buffer would keep a copy of
// the password until the process ends.
bool write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

bool write_answer_record(const QString& login, QString& password) {
    const QByteArray loginBytes = login.toUtf8();
    QByteArray passwordBytes = password.toUtf8();
    keep_in_reach(passwordBytes);
    // Sized up front so that appending never moves (and leaves behind) a copy of the password.
    // One write keeps the record together for a caller that reads it with a single read.
    QByteArray record;
    record.reserve(loginBytes.size() + 1 + passwordBytes.size());
    record.append(loginBytes).append('\n').append(passwordBytes);
    keep_in_reach(record);
    const bool written =
        write_all(STDOUT_FILENO, record.constData(), static_cast<size_t>(record.size()));
    wipe(record);
    wipe(passwordBytes);
    wipe(password);
    return written;
}
