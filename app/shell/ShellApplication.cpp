/*
 * Hands argc on by reference, because QApplication keeps using the caller's variable, which must
 * outlive this object.
 */
#include "ShellApplication.h"

#include "UncaughtExceptions.h"

namespace kc {

ShellApplication::ShellApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setQuitOnLastWindowClosed(false);
  UncaughtExceptions::install();
}

}  // namespace kc
