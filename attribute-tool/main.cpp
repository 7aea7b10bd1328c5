// vesker: prints, stores or marks the attributes of one print job, for scripts.
#include <clocale>
#include <cstdio>

#include "command-dispatch.h"
#include "command-line.h"
#include "connection.h"
#include "messages.h"
#include "standard-descriptors.h"

namespace {

void set_up_messages() {
    std::setlocale(LC_ALL, "");
    bindtextdomain("vesker", "/usr/share/locale");
    textdomain("vesker");
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a descriptor: the query lines must never go into the connection.
    if (!keep_standard_descriptors_open()) {
        return 1;  // no safe place to write the lines to, nor a sure one to say so
    }
    set_up_messages();
    std::vector<std::string> attribute_arguments = parse_command_line(argc, argv);

    // Connect only once the command line has been accepted as a whole.
    ConnectionHolder connection(connect_to_server(run_settings.connection));
    if (!connection) {
        // TRANSLATORS: %s is the print library's (untranslated) error text, not the program's
        // name; it stays first.
        std::fprintf(stderr, _("%s: Unable to connect to server.\n"), cupsLastErrorString());
        return 1;
    }

    int status = dispatch_operations(connection.get(), attribute_arguments);
    connection.reset();
    return finish_standard_output(status);
}
