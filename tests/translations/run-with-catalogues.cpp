// run-with-catalogues DIR PROGRAM [ARGUMENT]...
//
// Runs the program with DIR standing in for /usr/share/locale, the folder the programs bind their
// message catalogues to, without writing into the machine's own: in a mount namespace of its
// own, DIR is bound over the folder and nothing of it reaches the rest of the system. Needs root
// (CAP_SYS_ADMIN), as the tests run. Ends with 126 when the namespace cannot be set up.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* SYSTEM_LOCALE_DIR = "/usr/share/locale";

int fail(const char* step) {
    std::fprintf(stderr, "run-with-catalogues: %s: %s\n", step, std::strerror(errno));
    return 126;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: run-with-catalogues DIR PROGRAM [ARGUMENT]...\n");
        return 126;
    }
    if (unshare(CLONE_NEWNS) != 0) {
        return fail("unshare");
    }
    // A new namespace starts as a copy whose mounts may still propagate back; making every mount
    // private first keeps the bind below to this process and the program it becomes.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return fail("making / private");
    }
    if (mount(argv[1], SYSTEM_LOCALE_DIR, nullptr, MS_BIND, nullptr) != 0) {
        return fail("binding the catalogues");
    }
    execv(argv[2], argv + 2);
    return fail(argv[2]);
}
