// What kesso hands to the process that started it.
#pragma once

#include <QString>

// Writes the login as UTF-8, one line feed and the password as UTF-8 to standard output, in
// one piece and with nothing after the password. Then it wipes the two copies of the password
// that it made (the UTF-8 bytes and the record) and the password text itself: read from the
// dialog, that is the buffer the password field holds. Both copies are kept in reach of the
// last resort while the write lasts. True when every byte was written; the wiping happens
// either way.
bool write_answer_record(const QString& login, QString& password);
