// The settings factories' table from a setting type to a class name, and from the name to the
// class: built once by each factory, so that a type is mapped to a class by name as the stored
// tables describe, and a type without an entry gives null.
//
// Thread safety: immutable once built; make() is callable from any thread.
#pragma once

#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

namespace kc {

template <typename Base>
class KCClassTable {
 public:
  using Maker = std::function<std::unique_ptr<Base>()>;

  template <typename T>
  static std::pair<QString, Maker> entry(const char* className) {
    return {QString::fromLatin1(className), [] { return std::make_unique<T>(); }};
  }

  KCClassTable(QMap<int, QString> classNames, std::initializer_list<std::pair<QString, Maker>> classes)
      : classNames_(std::move(classNames)) {
    for (const auto& [name, make] : classes) classes_.insert(name, make);
  }

  // A new object of the type's class; null for a type without an entry.
  std::unique_ptr<Base> make(int type) const {
    const Maker make = classes_.value(classNames_.value(type));
    return make ? make() : nullptr;
  }

 private:
  QMap<int, QString> classNames_;
  QMap<QString, Maker> classes_;
};

}  // namespace kc
