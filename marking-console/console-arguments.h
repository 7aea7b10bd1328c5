// The two arguments the console answers without starting a run; every other argument is
// ignored.
#pragma once

// When an argument is --help or --version (the first of them counts), prints the usage text or
// the version line on standard output and returns true: the run must not start.
bool print_help_or_version(int argc, char** argv);
