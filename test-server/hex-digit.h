// The value of one hexadecimal digit, for the stand-in server's fixture escapes and the tests'
// reading of its request log: one decoder for both sides.
#pragma once

// 0 to 15, or -1 when c is no hexadecimal digit.
inline int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
