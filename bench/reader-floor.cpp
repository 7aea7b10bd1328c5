// reader-floor: the listing's Get-Jobs answer read by the library's reader and nothing else.
//
//   reader-floor
//
// Sends the listing's Get-Jobs to the server that CUPS_SERVER names and reads the answer as the
// console does (ippReadIO not blocking, 64 KiB at a time from the connection, each whole
// attribute deleted by the console's AttributeHandover), but without the scan of the bytes, the
// walk over the jobs and the table. Its time is what any listing built on the library's reader
// pays, however little it does itself. Prints the number of attributes read; status 1 when the
// request or the answer failed.
#include <cups/cups.h>

#include <cstdio>
#include <vector>

#include "attribute-handover.h"
#include "ipp-holders.h"
#include "vocabulary.h"

namespace {

// The bytes of the body as they come, in the pieces the reader asks for.
class BodySource {
  public:
    explicit BodySource(http_t* http) : http_(http) {}

    static ssize_t read(void* context, ipp_uchar_t* buffer, size_t length) {
        return static_cast<BodySource*>(context)->read(buffer, length);
    }

  private:
    ssize_t read(ipp_uchar_t* buffer, size_t length) {
        size_t copied = 0;
        while (copied < length) {
            if (next_ == end_) {
                ssize_t count = httpRead2(http_, buffer_.data(), buffer_.size());
                if (count <= 0) {
                    break;
                }
                next_ = 0;
                end_ = static_cast<size_t>(count);
            }
            size_t count = std::min(length - copied, end_ - next_);
            std::copy_n(buffer_.data() + next_, count, buffer + copied);
            next_ += count;
            copied += count;
        }
        return static_cast<ssize_t>(copied);
    }

    http_t* http_;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
    size_t next_ = 0;
    size_t end_ = 0;
};

}  // namespace

int main() {
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                30000, nullptr);
    if (http == nullptr) {
        std::fprintf(stderr, "reader-floor: no connection: %s\n", cupsLastErrorString());
        return 1;
    }
    // The listing's request: the same twelve names in the same order.
    const char* names[] = {attr::COPIES,
                           attr::JOB_ID,
                           attr::JOB_K_OCTETS,
                           attr::JOB_NAME,
                           attr::JOB_ORIGINATING_USER_NAME,
                           attr::JOB_PRINTER_URI,
                           attr::JOB_PRIORITY,
                           attr::JOB_STATE,
                           attr::MAC_JOB_USER_NAME,
                           attr::MAC_JOB_MARKED,
                           attr::MAC_JOB_ORIGIN,
                           attr::MAC_JOB_MAC};
    IppHolder request(ippNewRequest(OP_GET_JOBS));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, attr::PRINTER_URI, nullptr,
                 GET_JOBS_PRINTER_URI);
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, attr::REQUESTED_ATTRIBUTES,
                  static_cast<int>(sizeof names / sizeof names[0]), nullptr, names);
    http_status_t status =
        cupsSendRequest(http, request.get(), RESOURCE_ROOT, ippLength(request.get()));
    while (status == HTTP_STATUS_CONTINUE) {
        status = httpUpdate(http);
    }
    long attributes = 0;
    ipp_state_t state = IPP_STATE_ERROR;
    if (status == HTTP_STATUS_OK) {
        BodySource source(http);
        IppHolder answer(ippNew());
        AttributeHandover::Consumer count = [&attributes](ipp_attribute_t*) { ++attributes; };
        AttributeHandover handover(answer.get(), count);
        do {
            state = ippReadIO(&source, BodySource::read, 0, nullptr, answer.get());
            if (state != IPP_STATE_ERROR) {
                handover.pass_whole(state == IPP_STATE_DATA);
            }
        } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR);
    }
    httpClose(http);
    if (state != IPP_STATE_DATA) {
        std::fprintf(stderr, "reader-floor: no whole answer (HTTP %d)\n", status);
        return 1;
    }
    std::printf("%ld\n", attributes);
    return 0;
}
