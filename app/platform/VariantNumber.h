// Whether a value of unknown kind, read from a property list, JSON or a database, holds a number,
// and whether a whole one (what a property list stores as an integer). Readers differ on
// booleans: the user defaults answer a boolean by its own rules and take only true numbers here,
// while the settings adapters, like the stores they read, count a boolean as a number (0 or 1).
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QVariant>

namespace kc {

// An integer of any width, a character included; a boolean is not one.
bool isInteger(const QVariant& value);
// An integer as above, a float or a double.
bool isNumber(const QVariant& value);
// A number as above, or a boolean.
bool isNumberOrBoolean(const QVariant& value);

}  // namespace kc
