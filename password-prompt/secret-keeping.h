// Keeping the password where nobody can read it back once the answer is given.
#pragma once

#include <QByteArray>
#include <QString>

// No core file, and no debugger attaching as the same user: a crash or a stuck prompt must not
// leave the password on disk. Failures are ignored; the prompt still works without them.
void disable_core_dumps();

// Overwrite the value's buffer with zeros in place, then leave the value empty. A buffer shared
// with other values is overwritten for them too: a QString read from a QLineEdit shares the
// field's own buffer, so wiping it clears the text the field holds now. Older buffers that the
// field outgrew while the person typed, and the characters its undo steps keep, belong to the
// toolkit and are out of reach; they leave memory only with the process.
void wipe(QByteArray& bytes);
void wipe(QString& text);
