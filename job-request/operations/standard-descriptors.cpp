#include "standard-descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool keep_standard_descriptors_open() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // Going up from 0, every lower descriptor is open by now: the lowest free one is this.
        // Read-only whatever the descriptor: input reads the end at once, and output fails
        // (EBADF) as it would on the closed descriptor, so that lines that go nowhere are
        // reported as lost rather than passing for written.
        int opened = open("/dev/null", O_RDONLY);
        if (opened != descriptor) {
            if (opened >= 0) {
                close(opened);
            }
            return false;
        }
    }
    return true;
}
