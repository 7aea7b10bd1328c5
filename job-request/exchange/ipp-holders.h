// Owners for the libcups objects the clients create, so that every path releases them.
#pragma once

#include <cups/cups.h>

#include <cstdlib>
#include <memory>

struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
// A request before it is handed to send_and_judge (which takes it over), or an answer that the
// operation that received it must delete.
using IppHolder = std::unique_ptr<ipp_t, IppDeleter>;

struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};
// A rendered attribute text: allocated with malloc, released with free.
using RenderedText = std::unique_ptr<char, FreeDeleter>;

// The library's option array: name/value pairs and their count.
class OptionList {
  public:
    OptionList() = default;
    OptionList(const OptionList&) = delete;
    OptionList& operator=(const OptionList&) = delete;
    ~OptionList() { cupsFreeOptions(count_, options_); }

    int count() const { return count_; }
    cups_option_t* options() const { return options_; }
    // Parses one option text into the list; returns the new count as the library reports it.
    int parse(const char* text) {
        count_ = cupsParseOptions(text, count_, &options_);
        return count_;
    }
    void add(const char* name, const char* value) {
        count_ = cupsAddOption(name, value, count_, &options_);
    }

  private:
    int count_ = 0;
    cups_option_t* options_ = nullptr;
};
