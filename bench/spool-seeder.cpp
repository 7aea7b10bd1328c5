// spool-seeder: makes a stopped scheduler's spool hold TOTAL held jobs, fast, by copying one
// job the scheduler itself wrote there.
//
//   spool-seeder SPOOL_DIR TOTAL
//
// Adding jobs by request costs the scheduler time that grows with the jobs it already holds:
// past some tens of thousands, each new job takes it many milliseconds. So the benchmark
// fills the first jobs by request and this program writes the rest as the scheduler would
// have: for each missing id up to TOTAL a control file (the newest job's attributes, with the
// id, a distinct name "bench job ID" and a uuid of its own) and its document, a hard link to the
// newest job's. A file takes at most so many links (65,000 on ext4): when the link is refused,
// that job's document is a copy, to which the jobs after it are linked. The scheduler reads them at
// its next start, once its job cache is gone; the benchmark then counts the jobs it reports, so a
// spool it did not take shows at once. Prints the number of files written; status 1 on any failure.
#include <cups/cups.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ipp-holders.h"

namespace {

std::string control_path(const std::string& spool, long id) {
    char name[32];
    std::snprintf(name, sizeof name, "/c%05ld", id);
    return spool + name;
}

std::string document_path(const std::string& spool, long id) {
    char name[32];
    std::snprintf(name, sizeof name, "/d%05ld-001", id);
    return spool + name;
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// A new file at `to` with the bytes and the permissions of the file at `from`.
bool copy_file(const std::string& from, const std::string& to) {
    int source = open(from.c_str(), O_RDONLY);
    if (source < 0) {
        return false;
    }
    struct stat status {};
    int target = fstat(source, &status) == 0
                     ? open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, status.st_mode & 07777)
                     : -1;
    bool copied = target >= 0;
    char bytes[4096];
    ssize_t count;
    while (copied && (count = read(source, bytes, sizeof bytes)) != 0) {
        copied = count > 0 && write(target, bytes, static_cast<size_t>(count)) == count;
    }
    close(source);
    return target >= 0 && close(target) == 0 && copied;
}

// The job's document as a link to `document`, or, once that file takes no more links, as a
// copy of it, which then stands in for it.
bool add_document(std::string& document, const std::string& path) {
    if (link(document.c_str(), path.c_str()) == 0) {
        return true;
    }
    if (errno != EMLINK || !copy_file(document, path)) {
        return false;
    }
    document = path;
    return true;
}

IppHolder read_control_file(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return nullptr;
    }
    IppHolder job(ippNew());
    ipp_state_t state = ippReadFile(fd, job.get());
    close(fd);
    return state == IPP_STATE_DATA ? std::move(job) : nullptr;
}

// The template's attributes with this job's id, name and uuid.
bool write_control_file(ipp_t* job, const std::string& path, long id) {
    std::string name = "bench job " + std::to_string(id);
    char uuid[64];
    std::snprintf(uuid, sizeof uuid, "urn:uuid:00000000-0000-4000-8000-%012ld", id);
    ipp_attribute_t* attribute = ippFindAttribute(job, "job-id", IPP_TAG_INTEGER);
    ipp_attribute_t* job_name = ippFindAttribute(job, "job-name", IPP_TAG_NAME);
    ipp_attribute_t* job_uuid = ippFindAttribute(job, "job-uuid", IPP_TAG_URI);
    if (attribute == nullptr || job_name == nullptr || job_uuid == nullptr ||
        !ippSetInteger(job, &attribute, 0, static_cast<int>(id)) ||
        !ippSetString(job, &job_name, 0, name.c_str()) || !ippSetString(job, &job_uuid, 0, uuid)) {
        return false;
    }
    // Private like the scheduler's own control files.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return false;
    }
    ippSetState(job, IPP_STATE_IDLE);
    ipp_state_t state = ippWriteFile(fd, job);
    return close(fd) == 0 && state == IPP_STATE_DATA;
}

// The newest job that has both its files: the template.
long newest_job(const std::string& spool, long total) {
    for (long id = total; id > 0; --id) {
        if (exists(control_path(spool, id)) && exists(document_path(spool, id))) {
            return id;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: spool-seeder SPOOL_DIR TOTAL\n");
        return 2;
    }
    std::string spool = argv[1];
    long total = std::strtol(argv[2], nullptr, 10);
    long template_id = newest_job(spool, total);
    IppHolder job = template_id > 0 ? read_control_file(control_path(spool, template_id)) : nullptr;
    if (!job) {
        std::fprintf(stderr, "spool-seeder: no job in %s to copy\n", spool.c_str());
        return 1;
    }
    std::string document = document_path(spool, template_id);
    long written = 0;
    for (long id = 1; id <= total; ++id) {
        std::string control = control_path(spool, id);
        if (exists(control)) {
            continue;
        }
        if (!write_control_file(job.get(), control, id) ||
            !add_document(document, document_path(spool, id))) {
            std::fprintf(stderr, "spool-seeder: cannot write job %ld: %s\n", id,
                         std::strerror(errno));
            return 1;
        }
        ++written;
    }
    std::printf("%ld\n", written);
    return 0;
}
