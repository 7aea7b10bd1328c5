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
// It also drops the buffer from those kept in reach.
void wipe(QByteArray& bytes);
void wipe(QString& text);

// Keeps the value's buffer in reach of wipe_secrets_in_reach() until wipe() is called on it
// (or on a value sharing it). The value must not change in between: its buffer must stay where
// it is. Room for four buffers, as many as kesso makes of the password; an empty value or
// read-only data is not kept.
void keep_in_reach(const QByteArray& bytes);
void keep_in_reach(const QString& text);

// Overwrites with zeros every buffer kept in reach. Async-signal-safe: for the last resort,
// which ends the process from a signal handler on the thread that keeps the buffers.
void wipe_secrets_in_reach();
