// The bytes of an IPP answer, built by hand, for the tests that send a server's answer as it
// comes off the wire: shapes the library would never write.
#pragma once

#include <cstdio>
#include <string>

class IppBytes {
  public:
    // A successful answer's header and operation attributes, then the job group opened.
    IppBytes(int major, int request_id) {
        bytes_ += static_cast<char>(major);
        bytes_ += '\0';
        number_to_bytes(0, 2);  // successful-ok
        number_to_bytes(static_cast<unsigned>(request_id), 4);
        bytes_ += '\x01';  // operation attributes
        attribute(0x47, "attributes-charset", "utf-8");
        attribute(0x48, "attributes-natural-language", "en");
        bytes_ += '\x02';  // job attributes
    }
    IppBytes& attribute(int tag, const std::string& name, const std::string& value) {
        bytes_ += static_cast<char>(tag);
        number_to_bytes(name.size(), 2);
        bytes_ += name;
        number_to_bytes(value.size(), 2);
        bytes_ += value;
        return *this;
    }
    // Any bytes, as they are.
    IppBytes& raw(const std::string& bytes) {
        bytes_ += bytes;
        return *this;
    }
    // A collection nested depth levels deep, with one integer at its heart.
    IppBytes& nested(int depth) {
        attribute(0x34, "media-col", "");
        for (int level = 1; level < depth; ++level) {
            attribute(0x4a, "", "inner");
            attribute(0x34, "", "");
        }
        attribute(0x4a, "", "x");
        attribute(0x21, "", std::string("\0\0\0\1", 4));
        for (int level = 0; level < depth; ++level) {
            attribute(0x37, "", "");
        }
        return *this;
    }
    // The IPP message: the bytes so far and the end-of-attributes tag.
    std::string message() const { return bytes_ + '\x03'; }
    // The message as the body of an HTTP answer with a length.
    std::string http() const;
    static std::string number(size_t value, int bytes) {
        std::string result;
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
            result += static_cast<char>((value >> shift) & 0xff);
        }
        return result;
    }

  private:
    void number_to_bytes(size_t value, int bytes) { bytes_ += number(value, bytes); }
    std::string bytes_;
};

// An answer in which a collection nests depth levels deep where a walk that takes 0x7f for the
// extension tag it once was (four bytes of tag after it) does not see it: such a walk takes the
// tag's name length and name for the tag, the next two bytes for the name's length, and skips
// the nesting as a name and a value, while the reader of the installed library, which takes 0x7f
// as an ordinary tag, reads the nesting. With ended, the levels are closed and the message ends;
// without, it stops inside the innermost level (past 65,534 bytes of nesting, each level's
// member name is the byte 0xff, so that a level can end where the walk looks for a length).
inline std::string behind_extension_tag(int request_id, int depth, bool ended = true) {
    auto field = [](const std::string& bytes) { return IppBytes::number(bytes.size(), 2) + bytes; };
    std::string nesting = "\x34" + field("c") + field("");
    for (int level = 1; level < depth; ++level) {
        nesting += "\x4a" + field("") + field("\xff") + "\x34" + field("") + field("");
    }
    if (ended) {
        nesting += "\x4a" + field("") + field("x") + "\x21" + field("") +
                   field(std::string("\0\0\0\1", 4));
        for (int level = 0; level < depth; ++level) {
            nesting += "\x37" + field("") + field("");
        }
        nesting += '\x03';
    }
    // The walk's name: the reader's empty value and what follows, as far as two bytes fit.
    size_t name_length = 2 + nesting.size();
    if (name_length > 0xffff) {
        // The walk reads the bytes 0xff 0x34 (a member name and the next begCollection) as the
        // length of a value that reaches past the end.
        size_t at = nesting.size() > 0xff36 ? nesting.size() - 0xff36 : 0;
        while (nesting.compare(at, 2, "\xff\x34") != 0) {
            ++at;
        }
        name_length = at + 2;
    }
    IppBytes answer(2, request_id);
    answer.raw("\x7f" + IppBytes::number(4, 2) + "ab" + IppBytes::number(name_length, 2));
    answer.raw(IppBytes::number(0, 2) + nesting);
    std::string message = answer.message();
    return message.substr(0, message.size() - 1);  // the nesting holds its own end
}

// The request-id of a request as the peer received it (head and body); 0 when there is none.
inline int request_id_of(const std::string& request) {
    size_t body = request.find("\r\n\r\n");
    if (body == std::string::npos || request.size() < body + 4 + 8) {
        return 0;
    }
    int id = 0;
    for (size_t i = body + 4 + 4; i < body + 4 + 8; ++i) {
        id = (id << 8) | static_cast<unsigned char>(request[i]);
    }
    return id;
}

// The message as the body of an HTTP answer with a length.
inline std::string length_http(const std::string& message) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
           std::to_string(message.size()) + "\r\n\r\n" + message;
}

// The message as the body of an HTTP answer in chunks of the given size.
inline std::string chunked_http(const std::string& message, size_t size) {
    std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (size_t at = 0; at < message.size(); at += size) {
        std::string chunk = message.substr(at, size);
        char length[32];
        std::snprintf(length, sizeof length, "%zx\r\n", chunk.size());
        answer += length + chunk + "\r\n";
    }
    return answer + "0\r\n\r\n";
}

inline std::string IppBytes::http() const {
    return length_http(message());
}
