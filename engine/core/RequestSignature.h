// The signature that the engine's signed server requests carry: the lower-case MD5 hex digest
// of a text (the snack text, the snack's code and the request's fields, printed with the
// request's format), optionally followed by a block of data bytes.
#pragma once

#include <string>

std::string RequestSignature(const unsigned char* data, int length, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
