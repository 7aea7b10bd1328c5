// Keeping the password where nobody can read it back once the answer is given.
#pragma once

#include <QByteArray>
#include <QString>

// No core file, and no debugger attaching as the same user: a crash or a stuck prompt must not
// leave the password on disk. Failures are ignored; the prompt still works without them.
void disable_core_dumps();

// Overwrite the bytes in place, then leave the value empty.
void wipe(QByteArray& bytes);
// Also reaches the buffer that the string shares with the field it was read from.
void wipe(QString& text);
