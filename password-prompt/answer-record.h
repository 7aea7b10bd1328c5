// What kesso hands to the process that started it.
#pragma once

#include <QString>

// Writes the login as UTF-8, one line feed and the password as UTF-8 to standard output, in
// one piece and with nothing after the password, then wipes every copy of the password that
// it made, and the password text itself. A failed write is not reported.
void write_answer_record(const QString& login, QString& password);
