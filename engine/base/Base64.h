// Base64 with the standard alphabet and "=" padding, without line breaks.
#pragma once

#include <string>

std::string base64_encode(const unsigned char* data, unsigned int length);

// Decodes up to the first "=" or the first character outside the alphabet (a blank or a line
// break ends the text); a last group of 2 or 3 characters gives 1 or 2 bytes, a single
// left-over character gives none.
std::string base64_decode(const std::string& text);
