#include "held-job-listing.h"

#include <cups/cups.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "attribute-text.h"
#include "column-text.h"
#include "job-list-query.h"
#include "messages.h"
#include "vocabulary.h"

namespace {

// Shown for a job that names no owner: a row is printed all the same, so that the operator sees
// every job that can be marked.
// TRANSLATORS: stands in the Owner column for a job that names no owner.
constexpr const char* UNKNOWN_OWNER = N_("(unknown)");
// TRANSLATORS: stands in the Name column for a job that has no name.
constexpr const char* UNTITLED_JOB = N_("untitled");

// What the listing keeps of one job while reading its attributes. The texts are copies: the
// live listing's attributes are gone before the job's last one has come.
struct HeldJob {
    int job_id = 0;
    int k_octets = 0;
    bool has_queue_name = false;  // the queue itself is not shown
    bool has_owner = false;
    std::string owner;
    bool has_job_name = false;
    std::string job_name;
    bool left_out = false;
};

bool has_tag(ipp_attribute_t* attribute, ipp_tag_t tag) {
    return ippGetValueTag(attribute) == tag;
}

// A label of "0:0", an empty one or one without a text needs no marking.
bool is_zero_label(ipp_attribute_t* attribute) {
    RenderedText label = attribute_value_text(attribute);
    return !label || label.get()[0] == '\0' || std::strcmp(label.get(), "0:0") == 0;
}

// What an attribute of a job is to the listing, by its name.
enum class JobField {
    other,
    leaves_out,  // present at all, the job is left out
    label,
    job_id,
    k_octets,
    printer_uri,
    owner,
    job_name,
    state,
};

struct NamedField {
    std::string_view name;
    JobField field;
};

// Every attribute of every job of a full server is looked up here. The names all differ in
// length, so a name's length picks the one entry it can be, and costs one comparison of bytes.
constexpr NamedField JOB_FIELDS[] = {
    {attr::MAC_JOB_USER_NAME, JobField::leaves_out},
    {attr::MAC_JOB_MARKED, JobField::leaves_out},
    {attr::MAC_JOB_MAC, JobField::label},
    {attr::JOB_ID, JobField::job_id},
    {attr::JOB_K_OCTETS, JobField::k_octets},
    {attr::JOB_PRINTER_URI, JobField::printer_uri},
    {attr::JOB_ORIGINATING_USER_NAME, JobField::owner},
    {attr::JOB_NAME, JobField::job_name},
    {attr::JOB_STATE, JobField::state},
};

constexpr size_t LONGEST_FIELD_NAME = 32;

// The entry of JOB_FIELDS whose name has the length, or none.
struct FieldsByLength {
    const NamedField* entry[LONGEST_FIELD_NAME + 1] = {};
};

constexpr FieldsByLength fields_by_length() {
    FieldsByLength table;
    for (const NamedField& named : JOB_FIELDS) {
        table.entry[named.name.size()] = &named;
    }
    return table;
}

constexpr bool names_differ_in_length() {
    for (const NamedField& named : JOB_FIELDS) {
        if (named.name.size() > LONGEST_FIELD_NAME) {
            return false;
        }
        for (const NamedField& other : JOB_FIELDS) {
            if (&other != &named && other.name.size() == named.name.size()) {
                return false;
            }
        }
    }
    return true;
}
static_assert(names_differ_in_length(), "a name's length must pick one entry of JOB_FIELDS");

constexpr FieldsByLength FIELDS_BY_LENGTH = fields_by_length();

JobField field_of(const char* name) {
    std::string_view wanted(name);
    if (wanted.size() > LONGEST_FIELD_NAME) {
        return JobField::other;
    }
    const NamedField* named = FIELDS_BY_LENGTH.entry[wanted.size()];
    return named != nullptr && named->name == wanted ? named->field : JobField::other;
}

// Takes one attribute of the job into the record, or leaves the job out.
void read_job_attribute(ipp_attribute_t* attribute, HeldJob& job) {
    const char* name = ippGetName(attribute);
    if (name == nullptr) {
        return;
    }
    switch (field_of(name)) {
        case JobField::leaves_out:
            job.left_out = true;
            break;
        case JobField::label:
            if (is_zero_label(attribute)) {
                job.left_out = true;
            }
            break;
        case JobField::job_id:
            if (has_tag(attribute, IPP_TAG_INTEGER)) {
                job.job_id = ippGetInteger(attribute, 0);
            }
            break;
        case JobField::k_octets:
            if (has_tag(attribute, IPP_TAG_INTEGER)) {
                job.k_octets = ippGetInteger(attribute, 0);
            }
            break;
        case JobField::printer_uri:
            if (has_tag(attribute, IPP_TAG_URI)) {
                const char* uri = ippGetString(attribute, 0, nullptr);
                job.has_queue_name = uri != nullptr && std::strchr(uri, '/') != nullptr;
            }
            break;
        case JobField::owner:
            if (has_tag(attribute, IPP_TAG_NAME)) {
                const char* owner = ippGetString(attribute, 0, nullptr);
                job.has_owner = owner != nullptr;
                job.owner = owner != nullptr ? owner : "";
            }
            break;
        case JobField::job_name:
            if (has_tag(attribute, IPP_TAG_NAME)) {
                const char* job_name = ippGetString(attribute, 0, nullptr);
                job.has_job_name = true;
                job.job_name = job_name != nullptr ? job_name : "";
            }
            break;
        case JobField::state:
            if (has_tag(attribute, IPP_TAG_ENUM) &&
                ippGetInteger(attribute, 0) != IPP_JSTATE_HELD) {
                job.left_out = true;
            }
            break;
        case JobField::other:
            break;
    }
}

// The headings' fields are wider than the rows' (33 and 36 columns against 21 and 24), as the
// table has always been laid out; widths count display columns, so a translated heading takes
// as much room as the columns its letters fill.
void print_header() {
    // TRANSLATORS: column headings of the table of jobs waiting for marking. "Job ID" stands
    // above job numbers and has room for 7 characters before the next heading.
    std::string job_id = fit_to_columns(_("Job ID"), 7, Overflow::keep);
    // TRANSLATORS: column heading: the user who submitted the job.
    std::string owner = fit_to_columns(_("Owner"), 33, Overflow::keep);
    // TRANSLATORS: column heading: the job's title (document name).
    std::string name = fit_to_columns(_("Name"), 36, Overflow::cut);
    // TRANSLATORS: column heading: the job's size, shown as a number followed by "bytes".
    std::string size = fit_to_columns(_("Total Size"), 7, Overflow::keep);
    std::printf("\n    %s %s %s %s\n", job_id.c_str(), owner.c_str(), name.c_str(), size.c_str());
}

// The number in decimal, and blanks after it up to `width` characters.
void append_number(long long number, size_t width, std::string& text) {
    char digits[24];
    std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
    auto length = static_cast<size_t>(end.ptr - digits);
    text.append(digits, length);
    if (length < width) {
        text.append(width - length, ' ');
    }
}

// Makes the table's rows. A full server's listing has thousands of rows whose owners are a
// few users, so the owner's column is made once for a run of jobs of the same owner.
class RowMaker {
  public:
    // The row ends with a line feed; the table's text is kept until the answer is known to be
    // whole, so that one cut short shows no rows.
    void append_row(const HeldJob& job, std::string& table) {
        // 64 bits: a job of 2 GiB or more has a size that no longer fits an int.
        long long size = static_cast<long long>(job.k_octets) * 1024;
        table.append(4, ' ');
        append_number(job.job_id, 7, table);
        table.push_back(' ');
        table.append(owner_column(job));
        table.push_back(' ');
        // Job name and owner are the submitter's texts: one row per job, whatever they hold.
        // They are masked before they are cut, and cut whole characters at a time.
        masked_.clear();
        append_printable_text(job.has_job_name ? job.job_name.c_str() : _(UNTITLED_JOB), masked_);
        append_fitted(masked_, 24, Overflow::cut, table);
        table.push_back(' ');
        append_number(size, 0, table);
        table.push_back(' ');
        table.append(bytes_);
        table.push_back('\n');
    }

  private:
    const std::string& owner_column(const HeldJob& job) {
        if (!made_owner_ || job.has_owner != has_owner_ || job.owner != owner_) {
            made_owner_ = true;
            has_owner_ = job.has_owner;
            owner_ = job.owner;
            owner_column_ =
                fit_to_columns(printable_text(job.has_owner ? job.owner.c_str() : _(UNKNOWN_OWNER)),
                               21, Overflow::cut);
        }
        return owner_column_;
    }

    // TRANSLATORS: unit after a job's size in bytes, e.g. "217088 bytes".
    std::string bytes_ = _("bytes");
    bool made_owner_ = false;
    bool has_owner_ = false;
    std::string owner_;
    std::string owner_column_;
    std::string masked_;  // the job name being masked, kept for the next row
};

// The table of the held jobs, filled job by job by the walk over a Get-Jobs answer.
class HeldJobTable {
  public:
    void take(ipp_attribute_t* attribute) { walker_.take(attribute); }

    // After the answer's last attribute: the table, or "no entries".
    void print() {
        walker_.finish();
        if (rows_ == 0) {
            std::printf("%s\n", _("no entries"));
            return;
        }
        print_header();
        for (const std::string& part : text_) {
            std::fwrite(part.data(), 1, part.size(), stdout);
        }
    }

  private:
    // The text grows in parts of this size: one string for all would, while it grows, briefly
    // need its size twice over.
    static constexpr size_t PART_SIZE = 256 * 1024;

    void end_job() {
        if (job_.left_out || !job_.has_queue_name || job_.job_id == 0) {
            return;
        }
        ++rows_;
        if (text_.empty() || text_.back().size() > PART_SIZE) {
            text_.emplace_back();
            text_.back().reserve(PART_SIZE + 512);
        }
        row_maker_.append_row(job_, text_.back());
    }

    HeldJob job_;
    RowMaker row_maker_;
    int rows_ = 0;
    std::vector<std::string> text_;
    JobGroupWalker walker_{{[this] { job_ = HeldJob(); },
                            [this](ipp_attribute_t* attribute) {
                                if (!job_.left_out) {
                                    read_job_attribute(attribute, job_);
                                }
                            },
                            [this] { end_job(); }}};
};

}  // namespace

void print_held_jobs(ipp_t* answer) {
    HeldJobTable table;
    for (ipp_attribute_t* attribute = ippFirstAttribute(answer); attribute != nullptr;
         attribute = ippNextAttribute(answer)) {
        table.take(attribute);
    }
    table.print();
}

void list_held_jobs(const ConsoleContext& console) {
    // Everything the filter and the rows look at; copies, priority and origin are asked for as
    // well, though the table does not use them.
    // The jobs are walked as they arrive: the answer of a full server is never held whole.
    HeldJobTable table;
    bool whole = fetch_job_list(console.connection,
                                {attr::COPIES, attr::JOB_ID, attr::JOB_K_OCTETS, attr::JOB_NAME,
                                 attr::JOB_ORIGINATING_USER_NAME, attr::JOB_PRINTER_URI,
                                 attr::JOB_PRIORITY, attr::JOB_STATE, attr::MAC_JOB_USER_NAME,
                                 attr::MAC_JOB_MARKED, attr::MAC_JOB_ORIGIN, attr::MAC_JOB_MAC},
                                [&table](ipp_attribute_t* attribute) { table.take(attribute); });
    if (whole) {
        table.print();
    }
}
