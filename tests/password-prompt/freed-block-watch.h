// Whether memory given back to the heap still held a text: what a copy of a password left
// behind unwiped looks like. The test program takes over free() to look at each block before
// the C library gets it back.
#pragma once

#include <string>
#include <vector>

// While an object lives, every block passed to free() is searched for each of the byte strings;
// matches() counts the blocks that held one. Only one watch at a time.
class FreedBlockWatch {
  public:
    explicit FreedBlockWatch(std::vector<std::string> needles);
    ~FreedBlockWatch();
    FreedBlockWatch(const FreedBlockWatch&) = delete;
    FreedBlockWatch& operator=(const FreedBlockWatch&) = delete;

    int matches() const;

    // False under AddressSanitizer, whose own free() keeps the blocks and must not be replaced.
    static bool available();

  private:
    std::vector<std::string> needles_;
};
