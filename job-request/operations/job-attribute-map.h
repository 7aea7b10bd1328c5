// Job attributes as text, by name, in byte order of the names.
#pragma once

#include <cstddef>
#include <map>
#include <string>

class JobAttributeMap {
  public:
    using Entries = std::map<std::string, std::string>;  // char_traits<char> compares as bytes

    bool contains(const std::string& name) const { return entries_.count(name) != 0; }
    // The text stored under the name, or null when there is none.
    const std::string* find(const std::string& name) const {
        auto it = entries_.find(name);
        return it == entries_.end() ? nullptr : &it->second;
    }
    // Adds the entry, or replaces the text stored under the name.
    void set(const std::string& name, const std::string& text) { entries_[name] = text; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

    Entries::const_iterator begin() const { return entries_.begin(); }
    Entries::const_iterator end() const { return entries_.end(); }

  private:
    Entries entries_;
};
