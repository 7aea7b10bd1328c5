// vesker: prints, stores or marks the attributes of one print job, for scripts.
#include <cstdio>

#include "command-dispatch.h"
#include "command-line.h"
#include "connection.h"
#include "messages.h"
#include "printable-text.h"
#include "program-usage.h"
#include "standard-descriptors.h"

int main(int argc, char** argv) {
    // Before anything opens a descriptor: the query lines must never go into the connection.
    if (!keep_standard_descriptors_open()) {
        return 1;  // no safe place to write the lines to, nor a sure one to say so
    }
    set_up_messages("vesker");
    CommandLine command_line = parse_command_line(argc, argv);
    switch (command_line.outcome) {
        case CommandLineOutcome::help:
            return finish_standard_output(print_usage(0, argv[0]));
        case CommandLineOutcome::version:
            print_version_line();
            return finish_standard_output(0);
        case CommandLineOutcome::usage_error:
            return finish_standard_output(print_usage_error(command_line, argv[0]));
        case CommandLineOutcome::run:
            break;
    }

    // Connect only once the command line has been accepted as a whole.
    ConnectionHolder connection(connect_to_server(command_line.settings.connection));
    if (!connection) {
        // TRANSLATORS: %s is the print library's (untranslated) error text, not the program's
        // name; it stays first.
        std::fprintf(stderr, _("%s: Unable to connect to server.\n"),
                     printable_text(cupsLastErrorString()).c_str());
        return 1;
    }

    int status = dispatch_operations(connection.get(), command_line.settings,
                                     command_line.attribute_arguments);
    connection.reset();
    return finish_standard_output(status);
}
