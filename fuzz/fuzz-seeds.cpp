// Seed answers for the fuzz targets, as the bytes a server sends after the HTTP header.
//
//   fuzz-seeds capture HOST:PORT FOLDER NAME   Get-Jobs (all jobs, all attributes) and
//                                              Get-Job-Attributes of each of its jobs, from a
//                                              running stand-in server: FOLDER/NAME-*.ipp
//   fuzz-seeds hostile FOLDER                  the shapes a hostile server may send
//
// A captured Get-Jobs answer gets the first mac-job-origin it holds (or its first job id) as
// request id: the derived-job target reads that as the marked job's id.
#include <cups/cups.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

bool write_file(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::perror(path.c_str());
        if (file != nullptr) {
            std::fclose(file);
        }
        return false;
    }
    return std::fclose(file) == 0;
}

ssize_t append_bytes(void* context, ipp_uchar_t* buffer, size_t count) {
    static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), buffer,
                                         buffer + count);
    return static_cast<ssize_t>(count);
}

Bytes encode(ipp_t* message) {
    Bytes bytes;
    ippSetState(message, IPP_STATE_IDLE);
    if (ippWriteIO(&bytes, append_bytes, 1, nullptr, message) != IPP_STATE_DATA) {
        std::fprintf(stderr, "fuzz-seeds: cannot encode a message\n");
        bytes.clear();
    }
    return bytes;
}

// An answer with the header every answer of the stand-in server has.
ipp_t* new_answer(int request_id) {
    ipp_t* answer = ippNew();
    ippSetVersion(answer, 1, 1);
    ippSetStatusCode(answer, IPP_STATUS_OK);
    ippSetRequestId(answer, request_id);
    ippAddString(answer, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr,
                 "utf-8");
    ippAddString(answer, IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language",
                 nullptr, "en");
    return answer;
}

ipp_t* request(http_t* http, ipp_op_t operation, const char* uri_name, const std::string& uri) {
    ipp_t* message = ippNewRequest(operation);
    ippAddString(message, IPP_TAG_OPERATION, IPP_TAG_URI, uri_name, nullptr, uri.c_str());
    if (operation == IPP_OP_GET_JOBS) {
        ippAddString(message, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
        ippAddString(message, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     "all");
    }
    return cupsDoRequest(http, message, "/");
}

int capture(const char* address, const std::string& folder, const std::string& name) {
    cupsSetServer(address);
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1,
                                30000, nullptr);
    if (http == nullptr) {
        std::fprintf(stderr, "fuzz-seeds: cannot connect to %s\n", address);
        return 1;
    }
    ipp_t* jobs = request(http, IPP_OP_GET_JOBS, "printer-uri", "ipp://localhost/");
    if (jobs == nullptr) {
        std::fprintf(stderr, "fuzz-seeds: Get-Jobs: %s\n", cupsLastErrorString());
        httpClose(http);
        return 1;
    }
    std::vector<int> ids;
    int origin = 0;
    for (ipp_attribute_t* a = ippFirstAttribute(jobs); a != nullptr; a = ippNextAttribute(jobs)) {
        const char* attribute_name = ippGetName(a);
        if (attribute_name == nullptr || ippGetValueTag(a) != IPP_TAG_INTEGER) {
            continue;
        }
        if (std::strcmp(attribute_name, "job-id") == 0) {
            ids.push_back(ippGetInteger(a, 0));
        } else if (std::strcmp(attribute_name, "mac-job-origin") == 0 && origin == 0) {
            origin = ippGetInteger(a, 0);
        }
    }
    ippSetRequestId(jobs, origin != 0 ? origin : ids.empty() ? 1 : ids.front());
    bool written = write_file(folder + "/" + name + "-get-jobs.ipp", encode(jobs));
    ippDelete(jobs);
    for (int id : ids) {
        ipp_t* job = request(http, IPP_OP_GET_JOB_ATTRIBUTES, "job-uri",
                             "ipp://localhost/jobs/" + std::to_string(id));
        if (job != nullptr) {
            written &= write_file(folder + "/" + name + "-job-" + std::to_string(id) + ".ipp",
                                  encode(job));
            ippDelete(job);
        }
    }
    httpClose(http);
    return written ? 0 : 1;
}

// Raw attribute bytes, for shapes the library's own writer would not make.
void raw_attribute(Bytes& out, int tag, const std::string& name, const std::string& value) {
    out.push_back(static_cast<unsigned char>(tag));
    out.push_back(static_cast<unsigned char>(name.size() >> 8));
    out.push_back(static_cast<unsigned char>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(static_cast<unsigned char>(value.size() >> 8));
    out.push_back(static_cast<unsigned char>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

Bytes raw_answer(int request_id) {
    Bytes out = {1, 1, 0, 0};
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(request_id >> shift));
    }
    out.push_back(IPP_TAG_OPERATION);
    raw_attribute(out, IPP_TAG_CHARSET, "attributes-charset", "utf-8");
    raw_attribute(out, IPP_TAG_LANGUAGE, "attributes-natural-language", "en");
    return out;
}

std::string integer_bytes(int value) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes += static_cast<char>(static_cast<unsigned>(value) >> shift);
    }
    return bytes;
}

// A held, labelled job as the listing shows it, to put hostile attributes beside.
void add_listed_job(ipp_t* answer, int id) {
    ippAddSeparator(answer);
    ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", id);
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr,
                 "ipp://localhost/printers/secure-laser");
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, "Held");
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_NAME, "job-originating-user-name", nullptr, "anna");
    ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_HELD);
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_TEXT, "mac-job-mac", nullptr, "s2:c1");
}

int hostile(const std::string& folder) {
    std::vector<std::pair<std::string, Bytes>> seeds;
    auto keep = [&seeds](const std::string& name, ipp_t* answer) {
        seeds.emplace_back(name, encode(answer));
        ippDelete(answer);
    };

    // Every attribute the walks read, with a value tag they do not expect.
    ipp_t* answer = new_answer(7);
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_TEXT, "job-id", nullptr, "7");
    ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-state", IPP_JSTATE_HELD);
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_NAME, "job-printer-uri", nullptr, "ipp://x/y");
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-name", nullptr, "keyword");
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_TEXT, "job-originating-user-name", nullptr, "t");
    ippAddBoolean(answer, IPP_TAG_JOB, "job-k-octets", 1);
    ippAddOctetString(answer, IPP_TAG_JOB, "mac-job-mac", "s2", 2);
    ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_ENUM, "mac-job-origin", 7);
    ippAddResolution(answer, IPP_TAG_JOB, "copies", IPP_RES_PER_INCH, 300, 300);
    ippAddRange(answer, IPP_TAG_JOB, "mac-job-derive", 1, 2);
    add_listed_job(answer, 8);
    ippAddOutOfBand(answer, IPP_TAG_JOB, IPP_TAG_NOVALUE, "job-printer-uri");
    ippAddOutOfBand(answer, IPP_TAG_JOB, IPP_TAG_UNKNOWN, "mac-job-mac");
    keep("wrong-tags", answer);

    // Jobs without ids, with id 0 or the extremes; origins of the marked id on them.
    answer = new_answer(INT_MAX);
    const int kIds[] = {0, INT_MIN, INT_MAX, -1};
    for (int id : kIds) {
        add_listed_job(answer, id);
        ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_INTEGER, "mac-job-origin", INT_MAX);
    }
    ippAddSeparator(answer);
    ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_INTEGER, "mac-job-origin", INT_MAX);
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr, "no-slash");
    ippAddSeparator(answer);
    ippAddSeparator(answer);
    ippAddInteger(answer, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", 5);
    keep("missing-ids", answer);

    // Huge values: the longest texts the format carries, sizes past 2 GiB, many values.
    answer = new_answer(1);
    add_listed_job(answer, 9);
    std::string longest(32767, 'x');
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, longest.c_str());
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_TEXT, longest.substr(0, 4096).c_str(), nullptr,
                 "long name");
    ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-k-octets", INT_MAX);
    std::vector<const char*> values(1000, "v");
    ippAddStrings(answer, IPP_TAG_JOB, IPP_TAG_TEXT, "mac-distribution", 1000, nullptr,
                  values.data());
    ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-k-octets", INT_MIN);
    keep("huge-values", answer);

    // Texts that would forge lines or drive a terminal, in names and values; languages.
    answer = new_answer(3);
    add_listed_job(answer, 10);
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, "a\nb\rc\x1b[2Jd\x7f");
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_NAME, "job-originating-user-name", nullptr, "");
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_TEXT, "x\ny=z", nullptr, "\t");
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_TEXTLANG, "mac-job-mac", "de", "s1");
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_NAMELANG, "job-name", "fr", "nom");
    ippAddString(answer, IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr, "/");
    keep("control-bytes", answer);

    // Collections inside the job group, nested a few levels, one of them named as an id.
    answer = new_answer(4);
    add_listed_job(answer, 11);
    ipp_t* inner = ippNew();
    ippAddInteger(inner, IPP_TAG_ZERO, IPP_TAG_INTEGER, "job-id", 12);
    for (int depth = 0; depth < 20; ++depth) {
        ipp_t* outer = ippNew();
        ippAddCollection(outer, IPP_TAG_ZERO, "member", inner);
        ippDelete(inner);
        inner = outer;
    }
    ippAddCollection(answer, IPP_TAG_JOB, "job-id", inner);
    ippAddCollection(answer, IPP_TAG_JOB, "mac-job-mac", inner);
    ippDelete(inner);
    keep("collections", answer);

    // Shapes only raw bytes make: an additional value of another tag, an empty name first in a
    // group, unknown group tags, a value longer than its type.
    Bytes raw = raw_answer(5);
    raw.push_back(IPP_TAG_JOB);
    raw_attribute(raw, IPP_TAG_INTEGER, "job-id", integer_bytes(5));
    raw_attribute(raw, IPP_TAG_NAME, "", "second value of another tag");
    raw_attribute(raw, IPP_TAG_INTEGER, "mac-job-origin", integer_bytes(5));
    raw_attribute(raw, IPP_TAG_INTEGER, "", integer_bytes(6));
    raw.push_back(0x0F);  // an unknown group
    raw_attribute(raw, IPP_TAG_INTEGER, "job-id", integer_bytes(9));
    raw.push_back(IPP_TAG_JOB);
    raw_attribute(raw, IPP_TAG_BOOLEAN, "mac-job-marked", std::string(1, '\2'));
    raw_attribute(raw, 0x7F, "extended", std::string("\0\0\0\x42xyz", 7));
    raw.push_back(IPP_TAG_END);
    seeds.emplace_back("raw-shapes", raw);

    // A collection nested as deep as the reader survives by far; see docs/reliability.md.
    raw = raw_answer(6);
    raw.push_back(IPP_TAG_JOB);
    raw_attribute(raw, IPP_TAG_BEGIN_COLLECTION, "job-name", "");
    for (int depth = 0; depth < 300; ++depth) {
        raw_attribute(raw, IPP_TAG_MEMBERNAME, "", "m");
        raw_attribute(raw, IPP_TAG_BEGIN_COLLECTION, "", "");
    }
    for (int depth = 0; depth <= 300; ++depth) {
        raw_attribute(raw, IPP_TAG_END_COLLECTION, "", "");
    }
    raw.push_back(IPP_TAG_END);
    seeds.emplace_back("deep-collection", raw);

    bool written = true;
    for (const auto& [name, bytes] : seeds) {
        written &= !bytes.empty() && write_file(folder + "/hostile-" + name + ".ipp", bytes);
    }
    return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "capture") == 0) {
        return capture(argv[2], argv[3], argv[4]);
    }
    if (argc == 3 && std::strcmp(argv[1], "hostile") == 0) {
        return hostile(argv[2]);
    }
    std::fprintf(stderr,
                 "usage: fuzz-seeds capture HOST:PORT FOLDER NAME\n"
                 "       fuzz-seeds hostile FOLDER\n");
    return 2;
}
